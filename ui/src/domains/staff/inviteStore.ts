/** `inviteStore`: a gym's pending e-mail invitations, read and changed on the backend directly. */
import { createStore, useStore, type StoreApi } from "zustand";
import { backendClient, type BackendClient } from "../../backend/backendClient";
import { syncService } from "../../sync/engine/syncService";
import { i18n } from "../../i18n";
import { registerDomainStoreReset } from "../../session/resetDomainStores";
import { isInviteRole, toGymInvite, type GymInvite, type InviteDelivery, type InviteRole } from "./gymInvite";
import { GymInviteError, toGymInviteError } from "./gymInviteErrors";
import { inviteLocale, inviteUrl, type InviteLocale } from "./inviteLinks";
import { sendInviteEmail } from "./sendInviteEmail";

export interface CreatedInvite {
  invite: GymInvite;
  delivery: InviteDelivery;
  url: string;
}

export interface InviteState {
  invites: GymInvite[];
  loading: boolean;
  error: string | null;
  loadInvites(gymId: string): Promise<void>;
  createInvite(gymId: string, email: string, role: InviteRole): Promise<CreatedInvite>;
  cancelInvite(gymId: string, inviteId: string): Promise<void>;
}

type InviteData = Pick<InviteState, "invites" | "loading" | "error">;

export const INITIAL_INVITE_STATE: InviteData = { invites: [], loading: false, error: null };

export interface InviteStoreDeps {
  backend: Pick<BackendClient, "from" | "rpc" | "functions">;
  /** The server adds the invitee to the roster as pending; a sync brings that row to this device. */
  sync?: { syncAfterWrite(): Promise<void> };
  locale?: () => InviteLocale;
  translate?: (key: string) => string;
}

export interface InviteStore extends StoreApi<InviteState> {
  reset(): void;
}

const COLUMNS = "id, gym_id, email, role, token, expires_at, created_at";

function thrownAs(error: unknown): unknown {
  return toGymInviteError(error) ?? error;
}

export function createInviteStore(deps: InviteStoreDeps): InviteStore {
  const locale = deps.locale ?? (() => inviteLocale(i18n.language));
  const translate = deps.translate ?? ((key: string) => i18n.t(key));
  // Only the latest load may set the list: a slow answer for the previous gym must not replace it.
  let latestLoad = 0;
  let lastGym: string | null = null;

  const store = createStore<InviteState>()((set) => {
    async function loadInvites(gymId: string): Promise<void> {
      const ticket = ++latestLoad;
      // Another gym's invitations are never shown while this gym's load runs.
      const otherGym = lastGym !== gymId;
      lastGym = gymId;
      set(otherGym ? { loading: true, error: null, invites: [] } : { loading: true, error: null });
      try {
        const { data, error } = await deps.backend
          .from("gym_invites")
          .select(COLUMNS)
          .eq("gym_id", gymId)
          // Expired ones too: the panel marks them, and only a cancel removes them.
          .is("accepted_at", null)
          .order("created_at", { ascending: false });
        if (error) throw error;
        const invites = ((data ?? []) as Record<string, unknown>[])
          .map(toGymInvite)
          .filter((invite): invite is GymInvite => invite !== null);
        if (ticket === latestLoad) set({ invites, loading: false });
      } catch (error) {
        console.error("[inviteStore] loadInvites failed:", error);
        if (ticket === latestLoad) set({ invites: [], loading: false, error: translate("gymInvites.errors.loadFailed") });
      }
    }

    async function createInvite(gymId: string, email: string, role: InviteRole): Promise<CreatedInvite> {
      const { data, error } = await deps.backend.rpc("create_gym_invite", {
        p_gym_id: gymId,
        p_email: email.trim().toLowerCase(),
        p_role: role,
      });
      if (error) throw thrownAs(error);
      const row = (Array.isArray(data) ? data[0] : data) as Record<string, unknown> | null | undefined;
      if (!row || typeof row !== "object") throw new GymInviteError("INVITE_NOT_FOUND");
      if (!isInviteRole(row.role)) throw new GymInviteError("INVALID_INVITE_ROLE");
      const invite = toGymInvite(row);
      if (!invite) throw new GymInviteError("INVALID_INVITE_ROLE");
      deps.sync?.syncAfterWrite().catch((syncError: unknown) => console.warn("[inviteStore] background sync failed:", syncError));
      const delivery = await sendInviteEmail({ backend: deps.backend, locale }, invite.id);
      await loadInvites(gymId);
      return { invite, delivery, url: inviteUrl(invite.token, locale()) };
    }

    async function cancelInvite(gymId: string, inviteId: string): Promise<void> {
      const { error } = await deps.backend.rpc("cancel_gym_invite", { p_id: inviteId });
      if (error) throw thrownAs(error);
      await loadInvites(gymId);
    }

    return { ...INITIAL_INVITE_STATE, loadInvites, createInvite, cancelInvite };
  });

  return Object.assign(store, {
    reset() {
      latestLoad += 1;
      lastGym = null;
      store.setState({ ...INITIAL_INVITE_STATE });
    },
  });
}

export const inviteStore: InviteStore = createInviteStore({ backend: backendClient, sync: syncService });

registerDomainStoreReset("inviteStore", () => inviteStore.reset());

export function useInviteStore<T>(selector: (state: InviteState) => T): T {
  return useStore(inviteStore, selector);
}
