import { afterEach, describe, expect, it } from "vitest";
import { resetInvokeTransport, setInvokeTransport } from "./invoke";
import { isPermissionGranted, requestPermission } from "./notification";

afterEach(() => resetInvokeTransport());

function answering(result: unknown) {
  setInvokeTransport({ invoke: async () => result });
}

describe("notification permission bindings", () => {
  it.each([
    [true, true],
    [false, false],
    [null, false],
  ])("reads is_permission_granted %s as %s", async (answer, granted) => {
    answering(answer);
    await expect(isPermissionGranted()).resolves.toBe(granted);
  });

  it.each([
    ["granted", "granted"],
    ["denied", "denied"],
    ["prompt", "default"],
    [null, "default"],
  ])("reads the request answer %s as %s", async (answer, state) => {
    answering(answer);
    await expect(requestPermission()).resolves.toBe(state);
  });
});
