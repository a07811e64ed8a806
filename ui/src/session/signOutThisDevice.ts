import type { BackendClient } from "../backend/backendClient";

interface SessionRemoval {
  _removeSession?: () => Promise<void>;
}

/**
 * Drops this device's stored session. The client library keeps it when the backend cannot be
 * told about the sign-out (offline), which would let the next start sign the same user back in.
 * The library has no public call for this: it is its own removal step, checked by the tests.
 */
export async function dropLocalSession(client: BackendClient): Promise<void> {
  const auth = client.auth as unknown as SessionRemoval;
  if (typeof auth._removeSession !== "function") throw new Error("the auth client cannot drop its stored session");
  await auth._removeSession.call(client.auth);
}

/**
 * Ends this device's session only (other devices stay signed in); when the backend cannot be
 * reached the stored copy is dropped all the same. Answers the backend's error, if any.
 */
export async function signOutThisDevice(client: BackendClient): Promise<unknown> {
  const { error } = await client.auth.signOut({ scope: "local" }).catch((thrown: unknown) => ({ error: thrown }));
  if (error) {
    await dropLocalSession(client).catch((dropError: unknown) => {
      console.error("[auth] could not drop the stored session:", dropError);
    });
  }
  return error ?? null;
}
