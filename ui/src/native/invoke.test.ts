import { afterEach, describe, expect, it, vi } from "vitest";
import {
  invoke,
  NativeBridgeUnavailableError,
  NativeCommandError,
  resetInvokeTransport,
  setInvokeTransport,
} from "./invoke";

function installBridge(postMessage: (message: unknown) => Promise<unknown>) {
  window.webkit = { messageHandlers: { korvane: { postMessage } } };
}

afterEach(() => {
  delete window.webkit;
  resetInvokeTransport();
});

describe("invoke over the host's script-message handler", () => {
  it("posts the command with its arguments and parses the JSON text of the reply", async () => {
    const postMessage = vi.fn(async () => '[{"z":3,"a":1}]');
    installBridge(postMessage);
    const rows = await invoke<Record<string, number>[]>("plugin:sql|select", { a: 1 });
    expect(rows).toEqual([{ z: 3, a: 1 }]);
    expect(Object.keys(rows[0])).toEqual(["z", "a"]);
    expect(postMessage).toHaveBeenCalledWith({ command: "plugin:sql|select", args: { a: 1 } });
  });

  it.each([
    ["an object instead of JSON text", { ok: 1 }, /without a JSON result/],
    ["malformed JSON text", "{not json", /malformed JSON/],
  ])("refuses a reply that is %s", async (_kind, reply, message) => {
    installBridge(async () => reply);
    const error = await invoke("plugin:app|identifier").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(NativeCommandError);
    expect((error as Error).message).toMatch(message);
  });

  it("sends an empty argument object when none is given", async () => {
    const postMessage = vi.fn(async () => "null");
    installBridge(postMessage);
    await invoke("plugin:app|version");
    expect(postMessage).toHaveBeenCalledWith({ command: "plugin:app|version", args: {} });
  });

  it.each([
    ["a message string", "no such table: gyms"],
    ["an Error", new Error("no such table: gyms")],
  ])("turns a rejection carrying %s into a NativeCommandError", async (_kind, reason) => {
    installBridge(() => Promise.reject(reason));
    const error = await invoke("plugin:sql|select").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(NativeCommandError);
    expect(error).toMatchObject({
      name: "NativeCommandError",
      message: "no such table: gyms",
      command: "plugin:sql|select",
    });
  });

  it("rejects clearly when the page runs outside the host", async () => {
    const error = await invoke("plugin:sql|load", { db: "x" }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(NativeBridgeUnavailableError);
    expect((error as Error).message).toMatch(/native bridge unavailable/);
  });
});

describe("a replaced transport", () => {
  it("receives every invoke and has bare string rejections wrapped", async () => {
    const calls: unknown[] = [];
    setInvokeTransport({
      invoke: async (command, args) => {
        calls.push([command, args]);
        if (command === "bad") throw "refused";
        return 7;
      },
    });
    await expect(invoke<number>("good", { x: true })).resolves.toBe(7);
    await expect(invoke("bad")).rejects.toMatchObject({ name: "NativeCommandError", message: "refused" });
    expect(calls).toEqual([
      ["good", { x: true }],
      ["bad", {}],
    ]);
  });
});
