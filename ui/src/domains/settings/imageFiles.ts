/** Image checks shared by the picture and logo uploads: the real type read from the file's bytes, and cache-busting addresses. */

export type ImageType = "image/png" | "image/jpeg" | "image/webp";

const SIGNATURE_BYTES = 12;

function startsWith(bytes: Uint8Array, expected: readonly number[], offset = 0): boolean {
  if (bytes.length < offset + expected.length) return false;
  return expected.every((value, index) => bytes[offset + index] === value);
}

/** The image type the bytes begin with; the name and the type a file chooser reports are not trusted. */
export function imageTypeOfBytes(bytes: Uint8Array): ImageType | null {
  if (startsWith(bytes, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return "image/png";
  if (startsWith(bytes, [0xff, 0xd8, 0xff])) return "image/jpeg";
  // "RIFF", four bytes of length, "WEBP".
  if (startsWith(bytes, [0x52, 0x49, 0x46, 0x46]) && startsWith(bytes, [0x57, 0x45, 0x42, 0x50], 8)) return "image/webp";
  return null;
}

function readBlob(blob: Blob): Promise<ArrayBuffer> {
  if (typeof blob.arrayBuffer === "function") return blob.arrayBuffer();
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error ?? new Error("the file could not be read"));
    reader.readAsArrayBuffer(blob);
  });
}

/** Reads the first bytes of the file and answers its image type, or null when it is none we take. */
export async function sniffImageType(file: Blob): Promise<ImageType | null> {
  return imageTypeOfBytes(new Uint8Array(await readBlob(file.slice(0, SIGNATURE_BYTES))));
}

export function extensionOfImageType(type: ImageType): "png" | "jpg" | "webp" {
  if (type === "image/jpeg") return "jpg";
  return type === "image/png" ? "png" : "webp";
}

/** The address with a "v" parameter, so a replaced image is not served from a cache. */
export function withVersionParam(address: string, timeMs: number = Date.now()): string {
  return `${address}${address.includes("?") ? "&" : "?"}v=${timeMs}`;
}
