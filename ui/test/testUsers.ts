// People and a gym on the local backend, signed up the way the app's users are.
import { randomUUID } from "node:crypto";
import { joinAsMember, joinAsStaff, signUpPerson, type Person } from "./gymPeople";
import type { LocalBackend } from "./localBackend";

export type TestUser = Person;

/** A new user with a client of their own, signed in; the label names them in their e-mail. */
export const signUpTestUser: (backend: LocalBackend, label: string, password: string) => Promise<TestUser> = signUpPerson;

/** A private gym made by its owner, with an administrator and an approved member. */
export async function gymWithStaff(
  backend: LocalBackend,
  name: string,
  password: string,
): Promise<{ gymId: string; owner: TestUser; admin: TestUser; member: TestUser }> {
  const owner = await signUpTestUser(backend, "owner", password);
  const admin = await signUpTestUser(backend, "admin", password);
  const member = await signUpTestUser(backend, "member", password);
  const { data, error } = await owner.client.rpc("create_gym", { p_name: `${name} ${randomUUID().slice(0, 6)}`, p_is_public: false });
  if (error) throw new Error(`backend refused: ${JSON.stringify(error)}`);
  const gymId = data as string;
  await joinAsStaff(owner.client, admin, gymId, "admin");
  await joinAsMember(backend, owner.client, member, gymId);
  return { gymId, owner, admin, member };
}
