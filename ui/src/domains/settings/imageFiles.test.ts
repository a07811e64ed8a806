import { describe, expect, it } from "vitest";
import { imageTypeOfBytes, sniffImageType, withVersionParam } from "./imageFiles";

const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const webp = (marker = "WEBP") => [..."RIFF"].map((c) => c.charCodeAt(0)).concat([1, 2, 3, 4], [...marker].map((c) => c.charCodeAt(0)));

describe("imageTypeOfBytes", () => {
  it.each([
    ["a PNG", [...PNG, 0, 0], "image/png"],
    ["a JPEG", [0xff, 0xd8, 0xff, 0xe0, 0, 0x10], "image/jpeg"],
    ["a WebP", webp(), "image/webp"],
    ["a GIF", [..."GIF89a"].map((c) => c.charCodeAt(0)), null],
    ["a RIFF file that is not WebP (a WAV)", webp("WAVE"), null],
    ["a PNG cut short", PNG.slice(0, 7), null],
    ["text", [..."hello, world"].map((c) => c.charCodeAt(0)), null],
    ["nothing", [], null],
  ])("%s", (_label, bytes, expected) => {
    expect(imageTypeOfBytes(new Uint8Array(bytes))).toBe(expected);
  });
});

describe("sniffImageType", () => {
  it("reads the type from the bytes, not from the name or the type the chooser gave", async () => {
    expect(await sniffImageType(new File(["just text"], "photo.png", { type: "image/png" }))).toBeNull();
    expect(await sniffImageType(new File([new Uint8Array([...PNG, 9, 9])], "notes.txt", { type: "text/plain" }))).toBe("image/png");
  });
});

describe("withVersionParam", () => {
  it.each([
    ["https://cdn.test/gym-logos/g/logo.png", "https://cdn.test/gym-logos/g/logo.png?v=1700000000000"],
    ["https://cdn.test/logo.png?token=abc", "https://cdn.test/logo.png?token=abc&v=1700000000000"],
  ])("%s", (address, expected) => {
    expect(withVersionParam(address, 1_700_000_000_000)).toBe(expected);
  });
});
