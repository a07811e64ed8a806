import { beforeEach, describe, expect, it, vi } from "vitest";
import { gate } from "../../test/scriptedBackend";
import { createLocalOwnershipGate, LocalDataNotReadyError, type LocalOwnerStore } from "./localOwnershipGate";

/** The device's owner record and its data, with switches to hold or fail each step. */
class Device implements LocalOwnerStore {
  owner: string | null = null;
  rows = ["unsent edit"];
  reads = 0;
  wipes = 0;
  failRead: Error | null = null;
  failWipe: Error | null = null;
  holdRead: Promise<void> | null = null;

  async getLocalOwnerId() {
    this.reads += 1;
    if (this.holdRead) await this.holdRead;
    if (this.failRead) throw this.failRead;
    return this.owner;
  }
  async setLocalOwnerId(userId: string) {
    this.owner = userId;
  }
  async wipeLocalData() {
    this.wipes += 1;
    if (this.failWipe) throw this.failWipe;
    this.rows = [];
    this.owner = null;
  }
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

describe("localOwnershipGate, one call", () => {
  it.each([
    ["the recorded owner restores", "A", false, "kept", ["unsent edit"]],
    ["the recorded owner signs in", "A", true, "kept", ["unsent edit"]],
    ["a restore finds no owner", null, false, "adopted", ["unsent edit"]],
    ["a sign-in finds no owner", null, true, "wiped", []],
    ["another user signs in", "B", true, "wiped", []],
    ["another user's session is restored", "B", false, "wiped", []],
  ])("%s", async (_label, recorded, interactive, outcome, rows) => {
    const device = new Device();
    device.owner = recorded;
    const localOwnershipGate = createLocalOwnershipGate(device);
    await expect(localOwnershipGate("A", interactive)).resolves.toBe(outcome);
    expect(device.owner).toBe("A");
    expect(device.rows).toEqual(rows);
  });

  it("keeps the data when the owner cannot be read, and reads again next time", async () => {
    const device = new Device();
    device.owner = "A";
    device.failRead = new Error("database is locked");
    const localOwnershipGate = createLocalOwnershipGate(device);
    const refused = await localOwnershipGate("A", true).catch((error: unknown) => error);
    expect(refused).toBeInstanceOf(LocalDataNotReadyError);
    expect((refused as LocalDataNotReadyError).detail).toBe(device.failRead);
    expect(device).toMatchObject({ wipes: 0, owner: "A", rows: ["unsent edit"] });

    device.failRead = null;
    await expect(localOwnershipGate("A", true)).resolves.toBe("kept");
    expect(device.reads).toBe(2);
  });

  it("refuses with the wipe's failure and records no owner", async () => {
    const device = new Device();
    device.owner = "B";
    device.failWipe = new Error("disk I/O error");
    const refused = await createLocalOwnershipGate(device)("A", true).catch((error: unknown) => error);
    expect(refused).toMatchObject({ name: "LocalDataNotReadyError", message: "local data not ready for this user", detail: device.failWipe });
    expect(device.owner).toBe("B");
  });
});

describe("localOwnershipGate, overlapping calls", () => {
  it("lets an interactive sign-in wait for a restore that adopts, then wipe", async () => {
    const device = new Device();
    const held = gate<void>();
    device.holdRead = held.promise;
    const localOwnershipGate = createLocalOwnershipGate(device);
    const restore = localOwnershipGate("A", false);
    const signIn = localOwnershipGate("A", true);
    held.open();
    expect(await restore).toBe("adopted");
    expect(await signIn).toBe("wiped");
    expect(device).toMatchObject({ wipes: 1, owner: "A", rows: [] });
  });

  it.each([
    ["two sign-ins", true, true],
    ["two restores", false, false],
    ["a restore during a sign-in", true, false],
  ])("shares one run between %s", async (_label, first, second) => {
    const device = new Device();
    device.owner = "B";
    const held = gate<void>();
    device.holdRead = held.promise;
    const localOwnershipGate = createLocalOwnershipGate(device);
    const a = localOwnershipGate("A", first);
    const b = localOwnershipGate("A", second);
    held.open();
    expect(await Promise.all([a, b])).toEqual(["wiped", "wiped"]);
    expect(device.reads).toBe(1);
    expect(device.wipes).toBe(1);
  });

  it("runs afresh once the earlier run settled, and keeps users apart", async () => {
    const device = new Device();
    const localOwnershipGate = createLocalOwnershipGate(device);
    expect(await localOwnershipGate("A", true)).toBe("wiped");
    expect(await localOwnershipGate("A", true)).toBe("kept");
    expect(await localOwnershipGate("B", true)).toBe("wiped");
    expect(device.reads).toBe(3);
  });
});
