import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { NativeBridgeUnavailableError, resetInvokeTransport, setInvokeTransport } from "./invoke";
import { checkForUpdate, downloadAndInstall, type DownloadEvent, type UpdateHandle } from "./updater";

// The host's callback table, as its page script defines it.
function installCallbackTable() {
  const callbacks = new Map<number, (message: unknown) => void>();
  let next = 1;
  (window as unknown as Record<string, unknown>).__KORVANE_EVENTS__ = {
    register(callback: (message: unknown) => void) {
      const id = next++;
      callbacks.set(id, callback);
      return id;
    },
    unregister(id: number) {
      callbacks.delete(id);
    },
  };
  return callbacks;
}

const handle: UpdateHandle = { rid: 3, version: "0.2.0", currentVersion: "0.1.3", date: null, body: "" };

let callbacks: Map<number, (message: unknown) => void>;
beforeEach(() => {
  callbacks = installCallbackTable();
});
afterEach(() => {
  delete (window as unknown as Record<string, unknown>).__KORVANE_EVENTS__;
  resetInvokeTransport();
});

describe("updater bindings", () => {
  it("reads an absent check result as no update", async () => {
    setInvokeTransport({ invoke: async () => undefined });
    await expect(checkForUpdate()).resolves.toBeNull();
  });

  it("delivers the channel's events in order and closes the channel when the call completes", async () => {
    const seen: DownloadEvent[] = [];
    setInvokeTransport({
      invoke: async (command, args) => {
        expect(command).toBe("plugin:updater|download_and_install");
        expect(args.rid).toBe(3);
        const deliver = callbacks.get(args.onEvent as number)!;
        deliver({ event: "Started", data: { contentLength: 10 } });
        deliver({ event: "Progress", data: { chunkLength: 4 } });
        deliver({ event: "Progress", data: { chunkLength: 6 } });
        deliver({ event: "Finished" });
        return null;
      },
    });
    await downloadAndInstall(handle, (event) => seen.push(event));
    expect(seen.map((e) => e.event)).toEqual(["Started", "Progress", "Progress", "Finished"]);
    expect(callbacks.size).toBe(0);
  });

  it("refuses outside the host without calling anything", async () => {
    delete (window as unknown as Record<string, unknown>).__KORVANE_EVENTS__;
    let called = false;
    setInvokeTransport({
      invoke: async () => {
        called = true;
        return null;
      },
    });
    await expect(downloadAndInstall(handle, () => {})).rejects.toBeInstanceOf(NativeBridgeUnavailableError);
    expect(called).toBe(false);
  });

  it("closes the channel when the call fails, and passes the host's error on", async () => {
    setInvokeTransport({
      invoke: async () => {
        throw "minisign: the signature does not match the file";
      },
    });
    await expect(downloadAndInstall(handle, () => {})).rejects.toThrow(/signature does not match/);
    expect(callbacks.size).toBe(0);
  });
});
