/** The profile picture's upload and removal: checks on the file's bytes, the "avatars" bucket, the versioned address. */
import type { ProfilePatch } from "../../session/authStore";
import { extensionOfImageType, sniffImageType, withVersionParam, type ImageType } from "./imageFiles";
import { ImageRejectedError, type ImageStorage } from "./imageStorage";

export const AVATAR_BUCKET = "avatars";
export const AVATAR_TYPES: readonly ImageType[] = ["image/png", "image/jpeg", "image/webp"];
export const AVATAR_MAX_BYTES = 2 * 1024 * 1024;
const AVATAR_EXTENSIONS = ["png", "jpg", "webp"] as const;

export function avatarObjectPath(profileId: string, extension: string): string {
  return `${profileId}/avatar.${extension}`;
}

export interface AvatarDeps {
  storage: ImageStorage;
  updateProfile(patch: ProfilePatch): Promise<void>;
  now?: () => number;
}

/** The file's real image type, or the refusal to show; the type the chooser reported is ignored. */
export async function checkAvatarFile(file: Blob): Promise<ImageType> {
  const type = await sniffImageType(file);
  if (type === null || !AVATAR_TYPES.includes(type)) throw new ImageRejectedError("badFormat");
  if (file.size > AVATAR_MAX_BYTES) throw new ImageRejectedError("tooLarge");
  return type;
}

/** Uploads the checked file unchanged, replacing the old one, and stores its address with the upload time. */
export async function uploadAvatar(deps: AvatarDeps, profileId: string, file: Blob, type: ImageType): Promise<void> {
  const path = avatarObjectPath(profileId, extensionOfImageType(type));
  const bucket = deps.storage.from(AVATAR_BUCKET);
  // The storage client sends a file with the type it carries, which is the chooser's guess: it gets the real one.
  const body = file.type === type ? file : new Blob([file], { type });
  const { error } = await bucket.upload(path, body, { upsert: true, contentType: type });
  if (error) throw error;
  const address = bucket.getPublicUrl(path).data.publicUrl;
  await deps.updateProfile({ avatar_url: withVersionParam(address, (deps.now ?? Date.now)()) });
}

/** Removes every stored variant of the picture, then clears the address; the removal's outcome does not stop it. */
export async function removeAvatar(deps: AvatarDeps, profileId: string): Promise<void> {
  try {
    await deps.storage.from(AVATAR_BUCKET).remove(AVATAR_EXTENSIONS.map((extension) => avatarObjectPath(profileId, extension)));
  } catch (error) {
    console.error("[settings] avatar files could not be removed:", error);
  }
  await deps.updateProfile({ avatar_url: null });
}
