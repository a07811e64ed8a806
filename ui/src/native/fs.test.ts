import { afterEach, describe, expect, it } from "vitest";
import { writeTextFile } from "./fs";
import { resetInvokeTransport, setInvokeTransport } from "./invoke";

afterEach(() => resetInvokeTransport());

function recordCalls() {
  const calls: [string, Record<string, unknown>][] = [];
  setInvokeTransport({
    invoke: async (command, args) => {
      calls.push([command, args]);
      return null;
    },
  });
  return calls;
}

describe("writeTextFile", () => {
  it("sends the path URI-encoded in the path header (non-ASCII survives) and keeps the byte-order mark", async () => {
    const calls = recordCalls();
    await writeTextFile("/home/ana/Peña 📁/gimnasio-pena-finances.csv", "\uFEFFDate\r\n");
    expect(calls).toEqual([
      [
        "plugin:fs|write_text_file",
        {
          headers: { path: "%2Fhome%2Fana%2FPe%C3%B1a%20%F0%9F%93%81%2Fgimnasio-pena-finances.csv" },
          body: "\uFEFFDate\r\n",
        },
      ],
    ]);
    expect(decodeURIComponent((calls[0][1].headers as { path: string }).path)).toBe(
      "/home/ana/Peña 📁/gimnasio-pena-finances.csv",
    );
  });

  it("sends a lone surrogate as U+FFFD, as its UTF-8 bytes would carry it", async () => {
    const calls = recordCalls();
    await writeTextFile("/tmp/x.csv", "a\uD800b");
    expect(calls[0][1].body).toBe("a\uFFFDb");
  });
});
