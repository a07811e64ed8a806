// @vitest-environment node
// The picture and logo uploads through the real storage client against the local backend.
import { randomUUID } from "node:crypto";
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { backendPort, startLocalBackend, type LocalBackend } from "../../../test/localBackend";
import { AVATAR_BUCKET, checkAvatarFile, removeAvatar, uploadAvatar } from "./avatarWrites";
import { imageFile } from "./imageFixtures";
import type { ImageResizeDeps } from "./logoImage";
import { uploadGymLogo } from "./logoWrites";

const PORT = await backendPort(process.env.KORVANE_SETTINGS_TEST_BACKEND_PORT);
const PASSWORD = "correct horse 8";

let backend: LocalBackend;
beforeAll(() => {
  backend = startLocalBackend("settings-test-backend", PORT);
}, 120_000);
afterAll(() => backend?.stop());

// Node 20 has no WebSocket; these tests never open the realtime channel.
class NoWebSocket {
  constructor() {
    throw new Error("realtime is not used by these tests");
  }
}

async function signedIn(): Promise<{ client: SupabaseClient; id: string }> {
  const client = createClient(backend.url, backend.anonKey, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: NoWebSocket as unknown as typeof WebSocket },
  });
  const { data, error } = await client.auth.signUp({ email: `pic-${randomUUID().slice(0, 8)}@example.test`, password: PASSWORD });
  if (error || !data.user) throw error ?? new Error("no user");
  return { client, id: data.user.id };
}

async function served(address: string) {
  const response = await fetch(address);
  return { status: response.status, type: response.headers.get("content-type"), bytes: new Uint8Array(await response.arrayBuffer()) };
}

describe("image uploads", () => {
  it("stores a picture the chooser mistyped under its real type, and removes it again", async () => {
    const { client, id } = await signedIn();
    const saved: (string | null | undefined)[] = [];
    const deps = {
      storage: client.storage,
      updateProfile: async (patch: { avatar_url?: string | null }) => {
        saved.push(patch.avatar_url);
      },
    };
    const file = imageFile(300, "image/webp", "me.jpg", "image/jpeg");
    await uploadAvatar(deps, id, file, await checkAvatarFile(file));
    const address = saved[0]!;
    expect(address).toMatch(new RegExp(`/storage/v1/object/public/${AVATAR_BUCKET}/${id}/avatar\\.webp\\?v=\\d+$`));
    const stored = await served(address);
    expect(stored).toMatchObject({ status: 200, type: "image/webp" });
    expect(stored.bytes).toEqual(new Uint8Array(await file.arrayBuffer()));

    await removeAvatar(deps, id);
    expect(saved[1]).toBeNull();
    expect((await served(address)).status).toBe(404);
  });

  it("is refused by the server when a logo's bytes are not the image its type claims", async () => {
    const { client } = await signedIn();
    const { data: gymId, error } = await client.rpc("create_gym", { p_name: `Logo gym ${randomUUID().slice(0, 6)}`, p_is_public: false });
    if (error) throw error;
    // A resize that answers text labelled as PNG stands for a client that skips the checks.
    const fakePng: ImageResizeDeps = {
      decode: async () => ({ width: 10, height: 10, close: () => {} }),
      createSurface: () => ({
        getContext: () => ({ drawImage: () => {} }) as unknown as CanvasRenderingContext2D,
        toPng: async () => new Blob(["<svg onload=alert(1)>"], { type: "image/png" }),
      }),
    };
    const setGymLogo = async () => {
      throw new Error("the logo must not be set");
    };
    await expect(uploadGymLogo({ storage: client.storage, setGymLogo, resize: fakePng }, gymId as string, imageFile(100, "image/png"))).rejects.toMatchObject({
      message: "The file's content does not match its type",
    });
  });
});
