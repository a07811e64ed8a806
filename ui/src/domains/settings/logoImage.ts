/** Scaling a chosen logo down to its largest side and encoding it as PNG in the web view. */

export function fitWithin(width: number, height: number, maxSide: number): { width: number; height: number } {
  const longest = Math.max(width, height);
  if (longest <= maxSide || longest === 0) return { width, height };
  const scale = maxSide / longest;
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

export interface DecodedImage {
  width: number;
  height: number;
  close(): void;
}

export interface DrawingSurface {
  getContext(kind: "2d"): CanvasRenderingContext2D | null;
  toPng(): Promise<Blob | null>;
}

export interface ImageResizeDeps {
  decode(file: Blob): Promise<DecodedImage>;
  createSurface(width: number, height: number): DrawingSurface;
}

const browserResizeDeps: ImageResizeDeps = {
  decode: (file) => createImageBitmap(file),
  createSurface(width, height) {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    return {
      getContext: (kind) => canvas.getContext(kind),
      toPng: () => new Promise((resolve) => canvas.toBlob(resolve, "image/png")),
    };
  },
};

export async function resizeImageToPng(file: Blob, maxSide: number, deps: ImageResizeDeps = browserResizeDeps): Promise<Blob> {
  const bitmap = await deps.decode(file);
  try {
    const size = fitWithin(bitmap.width, bitmap.height, maxSide);
    const surface = deps.createSurface(size.width, size.height);
    const context = surface.getContext("2d");
    if (!context) throw new Error("canvas_2d_context_unavailable");
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = "high";
    context.drawImage(bitmap as unknown as CanvasImageSource, 0, 0, size.width, size.height);
    const png = await surface.toPng();
    if (!png || png.size === 0) throw new Error("canvas_encode_failed");
    return png;
  } finally {
    bitmap.close();
  }
}
