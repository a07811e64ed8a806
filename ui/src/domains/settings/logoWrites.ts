/** The gym logo's upload and removal: byte checks, the resize to PNG, the "gym-logos" bucket and the gym store's setter. */
import { sniffImageType, withVersionParam, type ImageType } from "./imageFiles";
import { ImageRejectedError, type ImageStorage } from "./imageStorage";
import { resizeImageToPng, type ImageResizeDeps } from "./logoImage";

export const LOGO_BUCKET = "gym-logos";
export const LOGO_TYPES: readonly ImageType[] = ["image/png", "image/jpeg", "image/webp"];
export const LOGO_MAX_SOURCE_BYTES = 10 * 1024 * 1024;
export const LOGO_MAX_SIDE = 512;
export const LOGO_MAX_BYTES = 1024 * 1024;

export function logoObjectPath(gymId: string): string {
  return `${gymId}/logo.png`;
}

export interface LogoDeps {
  storage: ImageStorage;
  setGymLogo(url: string | null): Promise<void>;
  resize?: ImageResizeDeps;
  now?: () => number;
}

/** Refuses a file that is not really an image we take, or too large to be worth resizing. */
export async function checkLogoFile(file: Blob): Promise<void> {
  const type = await sniffImageType(file);
  if (type === null || !LOGO_TYPES.includes(type)) throw new ImageRejectedError("badFormat");
  if (file.size > LOGO_MAX_SOURCE_BYTES) throw new ImageRejectedError("tooLarge");
}

/** Resizes the checked file, uploads the PNG over the gym's logo and stores the versioned address. */
export async function uploadGymLogo(deps: LogoDeps, gymId: string, file: Blob): Promise<void> {
  const png = await resizeImageToPng(file, LOGO_MAX_SIDE, deps.resize);
  if (png.size > LOGO_MAX_BYTES) throw new ImageRejectedError("tooLarge");
  const bucket = deps.storage.from(LOGO_BUCKET);
  const path = logoObjectPath(gymId);
  const { error } = await bucket.upload(path, png, { upsert: true, contentType: "image/png" });
  if (error) throw error;
  await deps.setGymLogo(withVersionParam(bucket.getPublicUrl(path).data.publicUrl, (deps.now ?? Date.now)()));
}

export async function removeGymLogo(deps: LogoDeps, gymId: string): Promise<void> {
  const { error } = await deps.storage.from(LOGO_BUCKET).remove([logoObjectPath(gymId)]);
  if (error) throw error;
  await deps.setGymLogo(null);
}
