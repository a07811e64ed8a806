import { describe, expect, it, vi } from "vitest";
import { fitWithin, resizeImageToPng, type ImageResizeDeps } from "./logoImage";

describe("fitWithin", () => {
  it.each([
    [4000, 1000, 512, 128],
    [300, 200, 300, 200],
    [1, 3000, 1, 512],
    [512, 512, 512, 512],
    [513, 100, 512, 100],
    [0, 0, 0, 0],
  ])("%i × %i fits as %i × %i within 512", (width, height, fittedWidth, fittedHeight) => {
    expect(fitWithin(width, height, 512)).toEqual({ width: fittedWidth, height: fittedHeight });
  });
});

describe("resizeImageToPng", () => {
  function surfaceDeps(options: { context?: boolean; png?: Blob | null } = {}) {
    const close = vi.fn();
    const drawImage = vi.fn();
    const sizes: [number, number][] = [];
    const context = { drawImage, imageSmoothingEnabled: false, imageSmoothingQuality: "low" };
    const deps: ImageResizeDeps = {
      decode: async () => ({ width: 2048, height: 1024, close }),
      createSurface: (width, height) => {
        sizes.push([width, height]);
        return {
          getContext: () => (options.context === false ? null : (context as unknown as CanvasRenderingContext2D)),
          toPng: async () => (options.png === undefined ? new Blob([new Uint8Array(10)], { type: "image/png" }) : options.png),
        };
      },
    };
    return { deps, close, drawImage, sizes, context };
  }

  it("draws the image at the fitted size with smoothing and releases the bitmap", async () => {
    const { deps, close, drawImage, sizes, context } = surfaceDeps();
    const png = await resizeImageToPng(new Blob(["x"]), 512, deps);
    expect(png.size).toBe(10);
    expect(sizes).toEqual([[512, 256]]);
    expect(drawImage).toHaveBeenCalledWith(expect.anything(), 0, 0, 512, 256);
    expect(context).toMatchObject({ imageSmoothingEnabled: true, imageSmoothingQuality: "high" });
    expect(close).toHaveBeenCalledOnce();
  });

  it.each([
    ["no drawing surface", { context: false }, "canvas_2d_context_unavailable"],
    ["an encoder that gives nothing", { png: null }, "canvas_encode_failed"],
    ["an encoder that gives an empty file", { png: new Blob([]) }, "canvas_encode_failed"],
  ])("fails with %s and still releases the bitmap", async (_label, options, message) => {
    const { deps, close } = surfaceDeps(options);
    await expect(resizeImageToPng(new Blob(["x"]), 512, deps)).rejects.toThrow(message);
    expect(close).toHaveBeenCalledOnce();
  });
});
