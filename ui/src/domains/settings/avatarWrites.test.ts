import { describe, expect, it, vi } from "vitest";
import { AVATAR_MAX_BYTES, checkAvatarFile, removeAvatar, uploadAvatar } from "./avatarWrites";
import { imageFile, recordingStorage } from "./imageFixtures";
import { ImageRejectedError } from "./imageStorage";

describe("checkAvatarFile", () => {
  it.each([
    ["a PNG of exactly 2 MiB", imageFile(AVATAR_MAX_BYTES, "image/png"), "image/png"],
    ["a WebP reported as JPEG", imageFile(100, "image/webp", "a.jpg", "image/jpeg"), "image/webp"],
    ["a JPEG with no reported type", imageFile(100, "image/jpeg", "a", ""), "image/jpeg"],
  ])("takes %s by its bytes", async (_label, file, type) => {
    await expect(checkAvatarFile(file)).resolves.toBe(type);
  });

  it.each([
    ["a PNG one byte over 2 MiB", imageFile(AVATAR_MAX_BYTES + 1, "image/png"), "tooLarge"],
    ["a GIF", imageFile(100, "image/gif"), "badFormat"],
    ["a text file named and typed as PNG", imageFile(100, "text/plain", "avatar.png", "image/png"), "badFormat"],
  ])("refuses %s", async (_label, file, reason) => {
    await expect(checkAvatarFile(file)).rejects.toEqual(new ImageRejectedError(reason as "badFormat" | "tooLarge"));
  });
});

describe("uploadAvatar", () => {
  it("stores the file under the extension of its real type, replacing the old one, and saves a versioned address", async () => {
    const { storage, calls } = recordingStorage();
    const updateProfile = vi.fn(async () => {});
    const file = imageFile(300, "image/jpeg", "me.png", "image/png");
    await uploadAvatar({ storage, updateProfile, now: () => 1_700_000_000_000 }, "p-1", file, await checkAvatarFile(file));
    expect(calls).toEqual([{ op: "upload", bucket: "avatars", paths: ["p-1/avatar.jpg"], contentType: "image/jpeg", bodyType: "image/jpeg", upsert: true, size: 300 }]);
    expect(updateProfile).toHaveBeenCalledWith({ avatar_url: "https://files.test/avatars/p-1/avatar.jpg?v=1700000000000" });
  });

  it("leaves the profile alone when the storage refuses the file", async () => {
    const refusal = { message: "The file's content does not match its type", statusCode: "415" };
    const { storage } = recordingStorage({ upload: { error: refusal } });
    const updateProfile = vi.fn(async () => {});
    await expect(uploadAvatar({ storage, updateProfile }, "p-1", imageFile(10, "image/png"), "image/png")).rejects.toBe(refusal);
    expect(updateProfile).not.toHaveBeenCalled();
  });
});

describe("removeAvatar", () => {
  it("removes all three variants and clears the address even when the removal fails", async () => {
    const { storage, calls } = recordingStorage({ remove: { error: { message: "gone already" } } });
    const updateProfile = vi.fn(async () => {});
    await removeAvatar({ storage, updateProfile }, "p-1");
    expect(calls).toEqual([{ op: "remove", bucket: "avatars", paths: ["p-1/avatar.png", "p-1/avatar.jpg", "p-1/avatar.webp"] }]);
    expect(updateProfile).toHaveBeenCalledWith({ avatar_url: null });
  });
});
