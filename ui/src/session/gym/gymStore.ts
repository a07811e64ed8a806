/** The signed-in user's gym context: the one active gym, the membership, and the gym's settings. */
import { and, asc, eq, inArray, isNull } from "drizzle-orm";
import { createStore, useStore, type StoreApi } from "zustand";
import { isCurrencyCode } from "../../components/currency";
import { gymMemberships, gyms, localDb } from "../../lib/db";
import { isValidTimeZone } from "../../lib/time/zonedTime";
import { toUserMessage } from "../../errors/toUserMessage";
import { markPendingSync } from "../../sync/push/pendingRows";
import { syncService } from "../../sync/engine/syncService";
import { backendClient, type BackendClient } from "../../backend/backendClient";
import { mapServerGym, mapServerMembership, type Gym, type Membership, type ServerRow } from "../../backend/mappers";
import { registerDomainStoreReset } from "../resetDomainStores";
import { PENDING_INVITE_ROLES, STAFF_ROLES, isAdminRole, pickPrimaryMembership } from "../../lib/rolePolicy";

// Every staff role ends in a gym its owner hands over; a client membership stays.
const TRANSFERRED_AWAY_ROLES = ["owner", "admin", "trainer", "practitioner"] as const;

export interface PendingInvite {
  gymId: string;
  role: "admin" | "practitioner";
}

export interface CreateGymInput {
  name: string;
  slug?: string | null;
  description?: string | null;
  logoUrl?: string | null;
  address?: string | null;
  city?: string | null;
  country?: string | null;
  phone?: string | null;
  email?: string | null;
  currency?: string | null;
  isPublic?: boolean;
}

export class SlugTakenError extends Error {
  readonly slug: string;
  constructor(slug: string) {
    super(`slug "${slug}" is already in use`);
    this.name = "SlugTakenError";
    this.slug = slug;
  }
}

export class GymCreationOfflineError extends Error {
  constructor() {
    super("gym creation requires a connection");
    this.name = "GymCreationOfflineError";
  }
}

export class OwnershipTransferOfflineError extends Error {
  constructor() {
    super("ownership transfer requires a connection");
    this.name = "OwnershipTransferOfflineError";
  }
}

export class TransferTargetNotEligibleError extends Error {
  constructor() {
    super("target must be an active staff member of the gym");
    this.name = "TransferTargetNotEligibleError";
  }
}

const TARGET_NOT_ELIGIBLE_CODE = "22023";

/** Only owners and admins may change the gym row; anyone else's change would be refused at the next push. */
export class GymSettingsNotAllowedError extends Error {
  constructor() {
    super("only the gym's owners and admins can change its settings");
    this.name = "GymSettingsNotAllowedError";
  }
}

export class GymNotLoadedError extends Error {
  readonly code = "GYM_NOT_LOADED";
  /** The failure of the load, when it failed rather than finding no gym yet. */
  constructor(cause?: unknown) {
    super("Invite accepted but the gym did not load", cause === undefined ? undefined : { cause });
    this.name = "GymNotLoadedError";
  }
}

export interface GymState {
  gym: Gym | null;
  membership: Membership | null;
  activeGymId: string | null;
  loading: boolean;
  loaded: boolean;
  loadingFor: string | null;
  pendingInvite: PendingInvite | null;
  inviteLoaded: boolean;
  inviteAccepted: boolean;
  error: string | null;
  /**
   * The last load could not read the gym context at all. The route table then shows the failure
   * with a retry instead of offering to create a gym the user may well have.
   */
  loadFailed: boolean;
  loadMyGym(profileId: string): Promise<void>;
  acceptPendingInvite(profileId: string): Promise<void>;
  createGym(input: CreateGymInput): Promise<Gym>;
  transferOwnership(newOwnerId: string): Promise<void>;
  setGymLogo(url: string | null): Promise<void>;
  setGymTimezone(zone: string): Promise<void>;
  setGymCurrency(code: string): Promise<void>;
  setPractitionersCanCollectPayments(flag: boolean): Promise<void>;
  refreshGymCurrency(): Promise<void>;
  clearGymContext(): void;
}

export interface GymStoreDeps {
  backend: BackendClient;
  sync: {
    setActiveGyms(gymIds: readonly string[]): Promise<void>;
    syncAfterWrite(): Promise<void>;
    sync(): Promise<void>;
  };
  isOnline(): boolean;
  now?: () => number;
  /** The zone the device reports; a new gym starts in it when it is a valid one. */
  deviceTimeZone?: () => string | null | undefined;
}

type GymData = Pick<
  GymState,
  "gym" | "membership" | "activeGymId" | "loading" | "loaded" | "loadingFor" | "pendingInvite" | "inviteLoaded" | "inviteAccepted" | "error" | "loadFailed"
>;

export const INITIAL_GYM_STATE: GymData = {
  gym: null,
  membership: null,
  activeGymId: null,
  loading: false,
  loaded: false,
  loadingFor: null,
  pendingInvite: null,
  inviteLoaded: false,
  inviteAccepted: false,
  error: null,
  loadFailed: false,
};

type MirrorGymRow = typeof gyms.$inferSelect;
type MirrorMembershipRow = typeof gymMemberships.$inferSelect;

function text(value: string | null): string | undefined {
  return value === null ? undefined : value;
}

export function mapMirrorGym(row: MirrorGymRow): Gym {
  return {
    id: row.id,
    name: row.name,
    slug: text(row.slug),
    description: text(row.description),
    logoUrl: text(row.logoUrl),
    address: text(row.address),
    city: text(row.city),
    country: text(row.country),
    phone: text(row.phone),
    email: text(row.email),
    currency: row.currency,
    timezone: row.timezone,
    practitionersCanCollectPayments: row.practitionersCanCollectPayments,
    isPublic: row.isPublic,
    createdAt: row.createdAt.toISOString(),
    updatedAt: row.updatedAt.toISOString(),
  };
}

export function mapMirrorMembership(row: MirrorMembershipRow): Membership {
  return {
    id: row.id,
    gymId: row.gymId,
    profileId: row.profileId,
    role: row.role,
    status: row.status,
    joinedAt: row.joinedAt.toISOString(),
    expiresAt: row.expiresAt ? row.expiresAt.toISOString() : undefined,
    createdAt: row.createdAt.toISOString(),
    updatedAt: row.updatedAt.toISOString(),
  };
}

interface ErrorLike {
  code?: unknown;
  message?: unknown;
}

function errorCode(error: unknown): string | undefined {
  const code = (error as ErrorLike | null)?.code;
  return typeof code === "string" ? code : undefined;
}

function errorText(error: unknown): string {
  const message = (error as ErrorLike | null)?.message;
  return typeof message === "string" ? message : String(error);
}

function sameGym(a: Gym | null, id: string): a is Gym {
  return a !== null && a.id === id;
}

export function createGymStore(deps: GymStoreDeps): StoreApi<GymState> {
  const backend = deps.backend;
  const now = deps.now ?? (() => Date.now());

  const store = createStore<GymState>()((set, get) => {
    function apply(profileId: string, result: Partial<GymData>): boolean {
      if (get().loadingFor !== profileId) return false;
      set({ pendingInvite: null, ...result, loading: false, loaded: true, inviteLoaded: true, loadingFor: null });
      return true;
    }

    async function readMirror(profileId: string): Promise<{ gym: Gym; membership: Membership } | null> {
      const rows = await localDb
        .select()
        .from(gymMemberships)
        .where(
          and(
            eq(gymMemberships.profileId, profileId),
            inArray(gymMemberships.role, [...STAFF_ROLES]),
            eq(gymMemberships.status, "active"),
            isNull(gymMemberships.deletedAt),
          ),
        )
        .orderBy(asc(gymMemberships.joinedAt));
      const primary = pickPrimaryMembership(rows.map(mapMirrorMembership));
      if (!primary) return null;
      const gymRow = await localDb.select().from(gyms).where(eq(gyms.id, primary.gymId)).get();
      return gymRow ? { gym: mapMirrorGym(gymRow), membership: primary } : null;
    }

    async function readBackend(profileId: string): Promise<{ gym: Gym; membership: Membership } | null> {
      const { data, error } = await backend
        .from("gym_memberships")
        .select("*")
        .eq("profile_id", profileId)
        .in("role", [...STAFF_ROLES])
        .eq("status", "active")
        .order("joined_at", { ascending: true });
      if (error) throw error;
      const primary = pickPrimaryMembership(((data ?? []) as ServerRow[]).map(mapServerMembership));
      if (!primary) return null;
      const gymAnswer = await backend.from("gyms").select("*").eq("id", primary.gymId).single();
      if (gymAnswer.error) throw gymAnswer.error;
      return { gym: mapServerGym(gymAnswer.data as ServerRow), membership: primary };
    }

    async function findPendingInvite(profileId: string): Promise<PendingInvite | null> {
      try {
        const { data, error } = await backend
          .from("gym_memberships")
          .select("gym_id, role")
          .eq("profile_id", profileId)
          .eq("status", "pending")
          .in("role", [...PENDING_INVITE_ROLES])
          .order("joined_at", { ascending: true });
        if (error) throw error;
        const first = (data ?? [])[0] as { gym_id: string; role: PendingInvite["role"] } | undefined;
        return first ? { gymId: first.gym_id, role: first.role } : null;
      } catch (error) {
        console.error("[gym] pending invite lookup failed:", error);
        return null;
      }
    }

    function syncInBackground(): void {
      deps.sync.syncAfterWrite().catch((error: unknown) => console.error("[gymStore] background sync failed:", error));
    }

    function setActiveGymsQuietly(ids: readonly string[]): void {
      deps.sync.setActiveGyms(ids).catch((error: unknown) => console.error("[gymStore] could not set the active gyms:", error));
    }

    async function loadMyGym(profileId: string): Promise<void> {
      set({ loading: true, loaded: false, loadingFor: profileId, error: null, loadFailed: false });
      try {
        let found: { gym: Gym; membership: Membership } | null = null;
        let mirrorFailed = false;
        try {
          found = await readMirror(profileId);
        } catch (error) {
          mirrorFailed = true;
          console.error("[gym] local membership read failed, falling back to supabase:", error);
        }
        if (mirrorFailed || !found) found = await readBackend(profileId);
        if (!found) {
          const pendingInvite = await findPendingInvite(profileId);
          if (apply(profileId, { gym: null, membership: null, activeGymId: null, pendingInvite })) setActiveGymsQuietly([]);
          return;
        }
        if (apply(profileId, { gym: found.gym, membership: found.membership, activeGymId: found.gym.id })) {
          setActiveGymsQuietly([found.gym.id]);
        }
      } catch (error) {
        apply(profileId, { error: toUserMessage(error), loadFailed: true });
        throw error;
      }
    }

    async function acceptPendingInvite(profileId: string): Promise<void> {
      const invite = get().pendingInvite;
      if (!invite) return;
      if (!get().inviteAccepted) {
        const { error } = await backend.rpc("accept_staff_invite", { p_gym_id: invite.gymId, p_role: invite.role });
        if (error) throw error;
        if (get().pendingInvite !== invite) return;
        set({ inviteAccepted: true });
      }
      let loadFailure: unknown;
      try {
        await loadMyGym(profileId);
      } catch (error) {
        console.error("[gym] load after accepting the invitation failed:", error);
        loadFailure = error;
      }
      if (!get().gym) {
        set({ pendingInvite: invite });
        throw new GymNotLoadedError(loadFailure);
      }
      set({ inviteAccepted: false });
      deps.sync.sync().catch((error: unknown) => console.error("[gymStore] sync after accepting the invitation failed:", error));
    }

    /** The server creates gyms in its default zone; a gym elsewhere would take "today" from the wrong day. */
    async function placeInDeviceZone(gymId: string): Promise<void> {
      let zone: string | null | undefined;
      try {
        zone = (deps.deviceTimeZone ?? platformTimeZone)();
      } catch {
        zone = null;
      }
      if (!zone || !isValidTimeZone(zone)) return;
      // The gym exists already: a failure here leaves it in the default zone, which Settings can change.
      const { error } = await backend.from("gyms").update({ timezone: zone }).eq("id", gymId);
      if (error) console.error("[gym] could not set the new gym's time zone:", error);
    }

    async function createGym(input: CreateGymInput): Promise<Gym> {
      set({ loading: true, error: null });
      try {
        if (!deps.isOnline()) throw new GymCreationOfflineError();
        const args: Record<string, unknown> = { p_is_public: input.isPublic ?? false };
        const optionalArgs: [string, unknown][] = [
          ["p_name", input.name],
          ["p_slug", input.slug],
          ["p_description", input.description],
          ["p_logo_url", input.logoUrl],
          ["p_address", input.address],
          ["p_city", input.city],
          ["p_country", input.country],
          ["p_phone", input.phone],
          ["p_email", input.email],
          ["p_currency", input.currency],
        ];
        for (const [key, value] of optionalArgs) if (value !== undefined && value !== null) args[key] = value;
        const created = await backend.rpc("create_gym", args);
        if (created.error) {
          if (errorCode(created.error) === "23505" && errorText(created.error).includes("slug")) {
            throw new SlugTakenError(input.slug || input.name);
          }
          throw created.error;
        }
        const gymId = created.data as string;
        await placeInDeviceZone(gymId);
        const gymAnswer = await backend.from("gyms").select("*").eq("id", gymId).single();
        if (gymAnswer.error) throw gymAnswer.error;
        const membershipAnswer = await backend.from("gym_memberships").select("*").eq("gym_id", gymId).eq("role", "owner").single();
        if (membershipAnswer.error) throw membershipAnswer.error;
        const gym = mapServerGym(gymAnswer.data as ServerRow);
        set({
          gym,
          membership: mapServerMembership(membershipAnswer.data as ServerRow),
          activeGymId: gym.id,
          pendingInvite: null,
          loading: false,
          loaded: true,
          loadingFor: null,
          loadFailed: false,
        });
        setActiveGymsQuietly([gym.id]);
        return gym;
      } catch (error) {
        if (error instanceof GymCreationOfflineError) set({ loading: false });
        else set({ loading: false, error: toUserMessage(error) });
        throw error;
      }
    }

    function clearGymContext(): void {
      set({ gym: null, membership: null, activeGymId: null });
      setActiveGymsQuietly([]);
    }

    /** The server has ended these memberships; the device's copy must not bring the gym back at the next start. */
    async function forgetOwnStaffMemberships(gymId: string, profileId: string | null): Promise<void> {
      if (!profileId) return;
      try {
        await localDb
          .delete(gymMemberships)
          .where(
            and(
              eq(gymMemberships.gymId, gymId),
              eq(gymMemberships.profileId, profileId),
              inArray(gymMemberships.role, [...TRANSFERRED_AWAY_ROLES]),
            ),
          );
      } catch (error) {
        console.error("[gym] forgetting the handed-over memberships failed:", error);
      }
    }

    async function transferOwnership(newOwnerId: string): Promise<void> {
      const gym = get().gym;
      if (!gym) throw new Error("no active gym");
      set({ loading: true, error: null });
      try {
        if (!deps.isOnline()) throw new OwnershipTransferOfflineError();
        const { error } = await backend.rpc("transfer_gym_ownership", { p_gym_id: gym.id, p_new_owner_id: newOwnerId });
        if (error) {
          // The server refuses a target that is not active admin or trainer staff with "invalid parameter value".
          if (errorCode(error) === TARGET_NOT_ELIGIBLE_CODE) throw new TransferTargetNotEligibleError();
          throw error;
        }
        await forgetOwnStaffMemberships(gym.id, get().membership?.profileId ?? null);
        set({ loading: false });
        clearGymContext();
      } catch (error) {
        if (error instanceof OwnershipTransferOfflineError || error instanceof TransferTargetNotEligibleError) {
          set({ loading: false });
        } else {
          set({ loading: false, error: toUserMessage(error) });
        }
        throw error;
      }
    }

    async function writeLocalSetting(gymId: string, patch: Partial<MirrorGymRow>): Promise<void> {
      await localDb
        .update(gyms)
        .set({ ...patch, updatedAt: new Date(now()), pendingSync: true })
        .where(eq(gyms.id, gymId));
      await markPendingSync("gyms", gymId);
    }

    function putIntoGym(gymId: string, patch: Partial<Gym>): void {
      const current = get().gym;
      if (sameGym(current, gymId)) set({ gym: { ...current, ...patch } });
    }

    /** The active gym when the viewer may change it; nothing without a gym. */
    function writableGym(): Gym | null {
      const { gym, membership } = get();
      if (!gym) return null;
      if (!isAdminRole(membership?.role)) throw new GymSettingsNotAllowedError();
      return gym;
    }

    async function setGymLogo(url: string | null): Promise<void> {
      const gym = writableGym();
      if (!gym) return;
      await writeLocalSetting(gym.id, { logoUrl: url });
      putIntoGym(gym.id, { logoUrl: url ?? undefined });
      syncInBackground();
    }

    async function setGymTimezone(zone: string): Promise<void> {
      const gym = writableGym();
      if (!gym) return;
      if (!isValidTimeZone(zone)) throw new Error(`Invalid time zone: ${zone}`);
      if (zone === gym.timezone) return;
      await writeLocalSetting(gym.id, { timezone: zone });
      putIntoGym(gym.id, { timezone: zone });
      syncInBackground();
    }

    async function setGymCurrency(code: string): Promise<void> {
      const gym = writableGym();
      if (!gym) return;
      if (!isCurrencyCode(code)) throw new Error(`Invalid currency code: ${code}`);
      if (code === gym.currency) return;
      await writeLocalSetting(gym.id, { currency: code });
      putIntoGym(gym.id, { currency: code });
      syncInBackground();
    }

    async function setPractitionersCanCollectPayments(flag: boolean): Promise<void> {
      const gym = writableGym();
      if (!gym || flag === (gym.practitionersCanCollectPayments ?? false)) return;
      const { data, error } = await backend
        .from("gyms")
        .update({ practitioners_can_collect_payments: flag })
        .eq("id", gym.id)
        .select("id");
      if (error) throw error;
      if (!data || data.length === 0) throw new Error("the setting could not be changed");
      putIntoGym(gym.id, { practitionersCanCollectPayments: flag });
      try {
        await localDb
          .update(gyms)
          .set({ practitionersCanCollectPayments: flag, syncedAt: new Date(now()) })
          .where(eq(gyms.id, gym.id));
      } catch (writeError) {
        console.error("[gymStore] setting saved, but the local mirror write failed:", writeError);
      }
    }

    async function refreshGymCurrency(): Promise<void> {
      const gym = get().gym;
      if (!gym) return;
      try {
        const row = await localDb.select({ currency: gyms.currency }).from(gyms).where(eq(gyms.id, gym.id)).get();
        const current = get().gym;
        if (!row || !current || current.id !== gym.id || current.currency !== gym.currency) return;
        if (row.currency !== current.currency) set({ gym: { ...current, currency: row.currency } });
      } catch (error) {
        console.error("[gymStore] could not refresh the gym currency from the mirror:", error);
      }
    }

    return {
      ...INITIAL_GYM_STATE,
      loadMyGym,
      acceptPendingInvite,
      createGym,
      transferOwnership,
      setGymLogo,
      setGymTimezone,
      setGymCurrency,
      setPractitionersCanCollectPayments,
      refreshGymCurrency,
      clearGymContext,
    };
  });
  return store;
}

function platformTimeZone(): string | undefined {
  return Intl.DateTimeFormat().resolvedOptions().timeZone;
}

function platformOnline(): boolean {
  return typeof navigator === "undefined" || navigator.onLine !== false;
}

export const gymStore: StoreApi<GymState> = createGymStore({
  backend: backendClient,
  sync: syncService,
  isOnline: platformOnline,
});

registerDomainStoreReset("gymStore", () => gymStore.setState({ ...INITIAL_GYM_STATE }));

export function useGymStore<T>(selector: (state: GymState) => T): T {
  return useStore(gymStore, selector);
}

export function useIsGymAdmin(): boolean {
  return useGymStore((state) => isAdminRole(state.membership?.role));
}
