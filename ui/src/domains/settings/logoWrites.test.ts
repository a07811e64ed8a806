import { describe, expect, it, vi } from "vitest";
import { imageFile, recordingStorage } from "./imageFixtures";
import { ImageRejectedError } from "./imageStorage";
import type { ImageResizeDeps } from "./logoImage";
import { checkLogoFile, LOGO_MAX_BYTES, LOGO_MAX_SOURCE_BYTES, removeGymLogo, uploadGymLogo } from "./logoWrites";

/** A resize that yields a PNG of the given size, as a noisy photo would. */
function resizeTo(pngBytes: number): ImageResizeDeps {
  return {
    decode: async () => ({ width: 4000, height: 3000, close: () => {} }),
    createSurface: () => ({
      getContext: () => ({ drawImage: () => {} }) as unknown as CanvasRenderingContext2D,
      toPng: async () => new Blob([new Uint8Array(pngBytes)], { type: "image/png" }),
    }),
  };
}

describe("checkLogoFile", () => {
  it.each([
    ["a 12 MB photo", imageFile(12 * 1024 * 1024, "image/jpeg"), "tooLarge"],
    ["a file one byte over 10 MiB", imageFile(LOGO_MAX_SOURCE_BYTES + 1, "image/png"), "tooLarge"],
    ["an SVG typed as PNG", imageFile(200, "image/svg+xml", "logo.png", "image/png"), "badFormat"],
    ["a GIF", imageFile(200, "image/gif"), "badFormat"],
  ])("refuses %s before any resizing", async (_label, file, reason) => {
    await expect(checkLogoFile(file)).rejects.toEqual(new ImageRejectedError(reason as "badFormat" | "tooLarge"));
  });

  it("takes a WebP of exactly 10 MiB", async () => {
    await expect(checkLogoFile(imageFile(LOGO_MAX_SOURCE_BYTES, "image/webp"))).resolves.toBeUndefined();
  });
});

describe("uploadGymLogo", () => {
  it("uploads the resized PNG over the gym's logo and stores its versioned address", async () => {
    const { storage, calls } = recordingStorage();
    const setGymLogo = vi.fn(async () => {});
    await uploadGymLogo({ storage, setGymLogo, resize: resizeTo(5000), now: () => 42 }, "g-1", imageFile(8 * 1024 * 1024, "image/jpeg"));
    expect(calls).toEqual([{ op: "upload", bucket: "gym-logos", paths: ["g-1/logo.png"], contentType: "image/png", bodyType: "image/png", upsert: true, size: 5000 }]);
    expect(setGymLogo).toHaveBeenCalledWith("https://files.test/gym-logos/g-1/logo.png?v=42");
  });

  it.each<[string, { resize: ImageResizeDeps; upload?: { error: unknown } }, unknown]>([
    ["a PNG still over 1 MiB after resizing", { resize: resizeTo(LOGO_MAX_BYTES + 1) }, new ImageRejectedError("tooLarge")],
    ["a storage refusal", { resize: resizeTo(100), upload: { error: { message: "denied" } } }, { message: "denied" }],
  ])("changes nothing on %s", async (_label, options, failure) => {
    const { storage, calls } = recordingStorage({ upload: options.upload });
    const setGymLogo = vi.fn(async () => {});
    await expect(uploadGymLogo({ storage, setGymLogo, resize: options.resize }, "g-1", imageFile(100, "image/png"))).rejects.toEqual(failure);
    expect(setGymLogo).not.toHaveBeenCalled();
    if (failure instanceof ImageRejectedError) expect(calls).toEqual([]);
  });
});

describe("removeGymLogo", () => {
  it("clears the address only after the object is removed", async () => {
    const ok = recordingStorage();
    const setGymLogo = vi.fn(async () => {});
    await removeGymLogo({ storage: ok.storage, setGymLogo }, "g-1");
    expect(ok.calls).toEqual([{ op: "remove", bucket: "gym-logos", paths: ["g-1/logo.png"] }]);
    expect(setGymLogo).toHaveBeenCalledWith(null);

    const refused = recordingStorage({ remove: { error: { message: "denied" } } });
    setGymLogo.mockClear();
    await expect(removeGymLogo({ storage: refused.storage, setGymLogo }, "g-1")).rejects.toEqual({ message: "denied" });
    expect(setGymLogo).not.toHaveBeenCalled();
  });
});
