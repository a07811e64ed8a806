// The invitation store's list and cancel against the local backend (real PostgreSQL), expired invitations included.
import { randomUUID } from "node:crypto";
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { backendPort, startLocalBackend, type LocalBackend } from "../../../test/localBackend";
import { noRealtime } from "../../../test/syncStack";
import { isInviteExpired } from "./gymInvite";
import { createInviteStore } from "./inviteStore";

const PORT = await backendPort(process.env.KORVANE_INVITE_TEST_BACKEND_PORT);

let backend: LocalBackend;
let owner: SupabaseClient;
let gymId: string;

beforeAll(async () => {
  backend = startLocalBackend("invite-store-backend", PORT);
  owner = createClient(backend.url, backend.anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false, storageKey: "owner" },
    realtime: noRealtime,
  });
  const email = `owner-${randomUUID().slice(0, 8)}@example.test`;
  const { error } = await owner.auth.signUp({ email, password: "correct horse 1" });
  if (error) throw error;
  const created = await owner.rpc("create_gym", { p_name: "Invites", p_is_public: false });
  if (created.error) throw created.error;
  gymId = created.data as string;
}, 180_000);

afterAll(() => backend?.stop(), 60_000);

async function invite(email: string): Promise<string> {
  const { data, error } = await owner.rpc("create_gym_invite", { p_gym_id: gymId, p_email: email, p_role: "trainer" });
  if (error) throw error;
  return (data as { id: string }).id;
}

describe("invitations through the local backend", { timeout: 60_000 }, () => {
  it("lists an expired invitation as expired beside a fresh one, and cancels it", async () => {
    const stale = await invite("stale@example.test");
    const fresh = await invite("fresh@example.test");
    backend.sql(`update public.gym_invites set expires_at = now() - interval '8 days' where id = '${stale}'`);
    const store = createInviteStore({ backend: owner, translate: (key) => key });

    await store.getState().loadInvites(gymId);
    const listed = store.getState().invites;
    expect(listed.map((i) => i.id).sort()).toEqual([stale, fresh].sort());
    expect(listed.filter((i) => isInviteExpired(i, Date.now())).map((i) => i.id)).toEqual([stale]);

    await store.getState().cancelInvite(gymId, stale);
    expect(store.getState().invites.map((i) => i.id)).toEqual([fresh]);
    expect(backend.sql(`select count(*) from public.gym_invites where id = '${stale}'`)).toBe("0");
  });
});
