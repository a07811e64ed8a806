import { afterEach, describe, expect, it, vi } from "vitest";
import { NativeCommandError, resetInvokeTransport, setInvokeTransport, webkitTransport } from "../../native/invoke";
import { saveCsv } from "./saveCsv";

type Call = [string, Record<string, unknown>];

type Answers = Record<string, (args: Record<string, unknown>) => unknown>;

const refusal = (command: string, message: string) => (): Promise<never> =>
  Promise.reject(new NativeCommandError(command, message));

function host(answers: Answers) {
  const calls: Call[] = [];
  setInvokeTransport({
    invoke: async (command, args) => {
      calls.push([command, args]);
      const answer = answers[command];
      if (!answer) throw new NativeCommandError(command, "not permitted");
      return answer(args);
    },
  });
  return calls;
}

afterEach(() => {
  resetInvokeTransport();
  vi.restoreAllMocks();
});

function readBytes(blob: Blob): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

const TEXT = "\uFEFFDate,Amount\r\n2026-01-15,12.5\r\n";

describe("saveCsv in the desktop host", () => {
  it("asks for a path with the file name and the CSV filter, then writes the text there once", async () => {
    const calls = host({
      "plugin:dialog|save": () => "/home/ana/Documents/gimnasio-peña.csv",
      "plugin:fs|write_text_file": () => null,
    });
    await expect(saveCsv(TEXT, "gimnasio-pena-finances-2026-01-2026-01-15.csv")).resolves.toBe("saved");
    expect(calls).toEqual([
      [
        "plugin:dialog|save",
        { options: { defaultPath: "gimnasio-pena-finances-2026-01-2026-01-15.csv", filters: [{ name: "CSV", extensions: ["csv"] }] } },
      ],
      [
        "plugin:fs|write_text_file",
        { headers: { path: encodeURIComponent("/home/ana/Documents/gimnasio-peña.csv") }, body: TEXT },
      ],
    ]);
  });

  it("gives cancelled and writes nothing when the user closes the dialog", async () => {
    const calls = host({ "plugin:dialog|save": () => null, "plugin:fs|write_text_file": () => null });
    await expect(saveCsv(TEXT, "x.csv")).resolves.toBe("cancelled");
    expect(calls.map(([command]) => command)).toEqual(["plugin:dialog|save"]);
  });

  it.each([
    ["the dialog", { "plugin:dialog|save": refusal("plugin:dialog|save", "dialog broke") }],
    [
      "the write",
      { "plugin:dialog|save": () => "/tmp/x.csv", "plugin:fs|write_text_file": refusal("plugin:fs|write_text_file", "disk full") },
    ],
  ] as [string, Answers][])("rejects with the host's error when %s fails", async (_step, answers) => {
    host(answers);
    await expect(saveCsv(TEXT, "x.csv")).rejects.toBeInstanceOf(NativeCommandError);
  });
});

describe("saveCsv in a plain browser", () => {
  it("offers the text as a download named after the file", async () => {
    setInvokeTransport(webkitTransport);
    const blobs: Blob[] = [];
    const createObjectURL = vi.fn((blob: Blob) => {
      blobs.push(blob);
      return "blob:csv";
    });
    const revokeObjectURL = vi.fn();
    Object.assign(URL, { createObjectURL, revokeObjectURL });
    let clicked: HTMLAnchorElement | undefined;
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicked = this;
    });

    await expect(saveCsv(TEXT, "members-2026-01-15.csv")).resolves.toBe("saved");
    expect(clicked?.download).toBe("members-2026-01-15.csv");
    expect(clicked?.href).toBe("blob:csv");
    expect(blobs[0].type).toBe("text/csv;charset=utf-8;");
    expect(new Uint8Array(await readBytes(blobs[0])).slice(0, 3)).toEqual(new Uint8Array([0xef, 0xbb, 0xbf]));
    expect(revokeObjectURL).toHaveBeenCalledWith("blob:csv");
  });
});
