// Puts people into a test gym the way the app does: staff accept an invitation, members ask to join and are approved.
import { randomUUID } from "node:crypto";
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import type { LocalBackend } from "./localBackend";
import { noRealtime } from "./syncStack";

async function must(answer: PromiseLike<{ error: unknown }>, what: string): Promise<void> {
  const { error } = await answer;
  if (error) throw new Error(`${what}: ${JSON.stringify(error)}`);
}

export interface Person {
  client: SupabaseClient;
  id: string;
  email: string;
}

/** A new account, signed in on a client of its own. */
export async function signUpPerson(backend: Pick<LocalBackend, "url" | "anonKey">, label: string, password: string): Promise<Person> {
  const client = createClient(backend.url, backend.anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false, storageKey: label },
    realtime: noRealtime,
  });
  const email = `${label}-${randomUUID().slice(0, 8)}@example.test`;
  const { data, error } = await client.auth.signUp({ email, password, options: { data: { full_name: label } } });
  if (error || !data.user) throw error ?? new Error("no user");
  return { client, id: data.user.id, email };
}

/** The owner (or an administrator) invites; the person accepts and holds an active staff membership. */
export async function joinAsStaff(
  inviter: SupabaseClient,
  invitee: { client: SupabaseClient; id: string },
  gymId: string,
  role: "admin" | "practitioner",
): Promise<void> {
  await must(
    inviter.from("gym_memberships").insert({ id: randomUUID(), gym_id: gymId, profile_id: invitee.id, role, status: "pending" }),
    "invite staff",
  );
  await must(invitee.client.rpc("accept_staff_invite", { p_gym_id: gymId, p_role: role }), "accept the invitation");
}

/**
 * The member asks to join (through a join code, outside this app: written here as the server, on the member's
 * behalf) and the owner or an administrator approves; answers the membership id.
 */
export async function joinAsMember(
  backend: LocalBackend,
  approver: SupabaseClient,
  member: { id: string },
  gymId: string,
): Promise<string> {
  const id = randomUUID();
  backend.sql(
    `select set_config('request.jwt.claim.sub', '${member.id}', true);
     insert into gym_memberships (id, gym_id, profile_id, role, status) values ('${id}', '${gymId}', '${member.id}', 'client', 'pending')`,
  );
  await must(approver.rpc("approve_gym_member", { p_membership_id: id }), "approve the member");
  return id;
}
