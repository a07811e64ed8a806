import { afterEach, describe, expect, it, vi } from "vitest";
import { copyText } from "./copyText";

function setClipboard(value: unknown) {
  Object.defineProperty(navigator, "clipboard", { configurable: true, value });
}

function setCopyCommand(result: boolean | undefined) {
  const copied: string[] = [];
  Object.defineProperty(document, "execCommand", {
    configurable: true,
    value: vi.fn(() => {
      copied.push((document.activeElement as HTMLTextAreaElement | null)?.value ?? "");
      return result;
    }),
  });
  return copied;
}

afterEach(() => {
  setClipboard(undefined);
  Reflect.deleteProperty(document, "execCommand");
});

describe("copyText", () => {
  it("writes through the async clipboard when it is there", async () => {
    const writeText = vi.fn(async () => {});
    setClipboard({ writeText });
    const copied = setCopyCommand(true);
    await copyText("ABC234");
    expect(writeText).toHaveBeenCalledWith("ABC234");
    expect(copied).toEqual([]);
  });

  it.each([
    ["is refused", { writeText: vi.fn(async () => Promise.reject(new DOMException("denied", "NotAllowedError"))) }],
    ["is missing", undefined],
  ])("falls back to the copy command when the async clipboard %s, leaving nothing behind", async (_case, clipboard) => {
    setClipboard(clipboard);
    const copied = setCopyCommand(true);
    await copyText("ABC234");
    expect(copied).toEqual(["ABC234"]);
    expect(document.querySelector("textarea")).toBeNull();
  });

  it("fails when neither way copies", async () => {
    setClipboard(undefined);
    setCopyCommand(false);
    await expect(copyText("ABC234")).rejects.toMatchObject({ name: "ClipboardUnavailableError" });
  });
});
