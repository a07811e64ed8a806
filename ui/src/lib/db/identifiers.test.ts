import { afterEach, describe, expect, it, vi } from "vitest";
import { webcrypto } from "node:crypto";
import { classInstanceId, deterministicUuid, isNameBasedId, randomUuid } from "./identifiers";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

afterEach(() => vi.unstubAllGlobals());

describe("deterministicUuid", () => {
  it.each([
    ["abc", "e71fa219-0541-574b-af29-6de3c3b6ffb0"],
    ["", "cbf29ce4-8422-5325-95c5-e55dfb685f30"],
  ])("gives the worked value for %j", (name, expected) => {
    expect(deterministicUuid(name)).toBe(expected);
  });

  // Expected values computed independently of this module.
  it.each([
    ["é", "af64644c-8602-53a4-a7a4-97b2325addbb"],
    ["café", "b538f990-e859-52dc-8f35-2c177cd42f89"],
    ["Ā", "af62bd4c-8600-54df-a7a2-eeb232580b90"],
    ["😀", "e5e45a0a-241b-58d8-bcf0-36cc01df8615"],
  ])("hashes %j by whole UTF-16 code units, not bytes", (name, expected) => {
    expect(deterministicUuid(name)).toBe(expected);
  });

  it("pads a hash with leading zero digits to 32 digits", () => {
    expect(deterministicUuid("baa")).toBe("00392319-1339-5937-b703-9ce3c7eee0fc");
  });

  it("always yields the canonical name-based layout", () => {
    for (const name of ["", "a", "abc", "gym-class-instance:x:2026-01-05", "ñandú", "😀", "z".repeat(500)]) {
      const id = deterministicUuid(name);
      expect(id).toMatch(UUID);
      expect(id[14]).toBe("5");
      expect("89ab").toContain(id[19]);
    }
  });
});

describe("classInstanceId", () => {
  it("is the name-based id of the template and day", () => {
    expect(classInstanceId("T", "2026-01-05")).toBe(deterministicUuid("gym-class-instance:T:2026-01-05"));
    expect(classInstanceId("T", "2026-01-05")).toBe(classInstanceId("T", "2026-01-05"));
    expect(classInstanceId("T", "2026-01-06")).not.toBe(classInstanceId("T", "2026-01-05"));
    expect(classInstanceId("U", "2026-01-05")).not.toBe(classInstanceId("T", "2026-01-05"));
  });
});

describe("randomUuid", () => {
  it("uses the platform generator when present", () => {
    vi.stubGlobal("crypto", { randomUUID: () => "11111111-2222-4333-8444-555555555555" });
    expect(randomUuid()).toBe("11111111-2222-4333-8444-555555555555");
  });

  it("falls back to secure random bytes in the version-4 layout", () => {
    const getRandomValues = vi.fn(<T extends ArrayBufferView>(array: T) => webcrypto.getRandomValues(array as never) as T);
    vi.stubGlobal("crypto", { getRandomValues });
    const seen = new Set<string>();
    for (let i = 0; i < 200; i++) {
      const id = randomUuid();
      expect(id).toMatch(UUID);
      expect(id[14]).toBe("4");
      expect("89ab").toContain(id[19]);
      seen.add(id);
    }
    expect(seen.size).toBe(200);
    expect(getRandomValues).toHaveBeenCalled();
  });

  it("fills every digit from the bytes, high bits ignored", () => {
    vi.stubGlobal("crypto", { getRandomValues: <T extends ArrayBufferView>(a: T) => (new Uint8Array(a.buffer).fill(0xff), a) });
    expect(randomUuid()).toBe("ffffffff-ffff-4fff-bfff-ffffffffffff");
    vi.stubGlobal("crypto", { getRandomValues: <T extends ArrayBufferView>(a: T) => (new Uint8Array(a.buffer).fill(0xf0), a) });
    expect(randomUuid()).toBe("00000000-0000-4000-8000-000000000000");
  });

  it("refuses rather than use a weak source", () => {
    vi.stubGlobal("crypto", undefined);
    expect(() => randomUuid()).toThrow(/secure random/);
  });
});

describe("isNameBasedId", () => {
  it.each([
    ["a name-based id", deterministicUuid("gym-class-instance:t1:2026-03-05"), true],
    ["a random id", "3f1c2b9a-8d4e-4c1a-9b2f-6e5d4c3b2a10", false],
    ["a short id with a 5 in that place", "c1-xxxxxxxxxx5", false],
  ])("tells %s", (_what, id, expected) => {
    expect(isNameBasedId(id)).toBe(expected);
  });
});
