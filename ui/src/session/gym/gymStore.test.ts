import { eq } from "drizzle-orm";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { ScriptedBackend, gate, isRpc, postgrestError, scriptedClient, type RecordedRequest } from "../../../test/scriptedBackend";
import { server } from "../../../test/serverRows";
import { getDatabase, gymMemberships, gyms, initializeDatabase, localDb } from "../../lib/db";
import {
  GymCreationOfflineError,
  GymSettingsNotAllowedError,
  OwnershipTransferOfflineError,
  SlugTakenError,
  TransferTargetNotEligibleError,
  createGymStore,
  type GymState,
  type GymStoreDeps,
} from "./gymStore";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});


beforeEach(async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  const db = await getDatabase();
  await db.execute("DELETE FROM gym_memberships");
  await db.execute("DELETE FROM gyms");
  await db.execute("DELETE FROM sync_dead_letters");
});

const PROFILE = "00000000-0000-4000-8000-0000000000aa";
const isGet = (table: string) => (r: RecordedRequest) => r.method === "GET" && r.path === `/rest/v1/${table}`;

function setup(options: { online?: boolean; deviceTimeZone?: () => string | null | undefined } = {}) {
  const backend = new ScriptedBackend();
  const sync = {
    setActiveGyms: vi.fn<GymStoreDeps["sync"]["setActiveGyms"]>(async () => {}),
    syncAfterWrite: vi.fn(async () => {}),
    sync: vi.fn(async () => {}),
  };
  let online = options.online ?? true;
  const store = createGymStore({
    backend: scriptedClient(backend),
    sync,
    isOnline: () => online,
    now: () => Date.parse("2026-05-01T08:00:00Z"),
    deviceTimeZone: options.deviceTimeZone,
  });
  return { backend, sync, store, goOffline: () => (online = false) };
}

async function mirrorGym(id: string, extra: Partial<typeof gyms.$inferInsert> = {}) {
  await localDb.insert(gyms).values({ id, name: `Gym ${id}`, currency: "EUR", timezone: "Europe/Rome", ...extra });
}

async function mirrorMembership(gymId: string, role: string, joinedAt: string, extra: Partial<typeof gymMemberships.$inferInsert> = {}) {
  await localDb.insert(gymMemberships).values({
    id: `${gymId}-${role}-${joinedAt}`,
    gymId,
    profileId: PROFILE,
    role,
    status: "active",
    joinedAt: new Date(joinedAt),
    ...extra,
  });
}

describe("loadMyGym", () => {
  it("works in the gym of the owner membership even when an admin membership is older, from the mirror alone", async () => {
    const { backend, sync, store } = setup();
    await mirrorGym("g-admin");
    await mirrorGym("g-owner", { practitionersCanCollectPayments: true });
    await mirrorMembership("g-admin", "admin", "2025-01-01T00:00:00Z");
    await mirrorMembership("g-owner", "owner", "2026-01-01T00:00:00Z");
    await mirrorMembership("g-other", "owner", "2024-01-01T00:00:00Z", { deletedAt: new Date() });
    await store.getState().loadMyGym(PROFILE);
    const state = store.getState();
    expect(state.gym).toMatchObject({ id: "g-owner", name: "Gym g-owner", currency: "EUR", practitionersCanCollectPayments: true });
    expect(state.membership).toMatchObject({ gymId: "g-owner", role: "owner", joinedAt: "2026-01-01T00:00:00.000Z" });
    expect(state).toMatchObject({ activeGymId: "g-owner", loaded: true, loading: false, loadingFor: null, loadFailed: false });
    expect(sync.setActiveGyms).toHaveBeenCalledWith(["g-owner"]);
    expect(backend.requests.filter((r) => r.path.startsWith("/rest/"))).toEqual([]);
  });

  it("asks the backend when the mirror is empty, with the staff filters", async () => {
    const { backend, sync, store } = setup();
    backend.on(isGet("gym_memberships"), () => ({
      status: 200,
      body: [server.membership("g-1", PROFILE, { role: "practitioner", joined_at: "2025-06-01T00:00:00Z" })],
    }));
    backend.on(isGet("gyms"), () => ({ status: 200, body: server.gym("g-1") }));
    await store.getState().loadMyGym(PROFILE);
    const read = backend.requests.find(isGet("gym_memberships"))!;
    expect(Object.fromEntries(read.query)).toMatchObject({
      profile_id: `eq.${PROFILE}`,
      role: "in.(owner,admin,practitioner)",
      status: "eq.active",
      order: "joined_at.asc",
    });
    expect(store.getState().gym).toMatchObject({ id: "g-1", timezone: "Europe/Rome" });
    expect(store.getState().membership?.role).toBe("practitioner");
    expect(sync.setActiveGyms).toHaveBeenCalledWith(["g-1"]);
  });

  it("offers the older of two pending admin or practitioner invitations, never a trainer's", async () => {
    const { backend, sync, store } = setup();
    backend.on(
      (r) => isGet("gym_memberships")(r) && r.query.get("status") === "eq.active",
      () => ({ status: 200, body: [] }),
    );
    backend.on(
      (r) => isGet("gym_memberships")(r) && r.query.get("status") === "eq.pending",
      (r) => {
        expect(r.query.get("role")).toBe("in.(admin,practitioner)");
        expect(r.query.get("order")).toBe("joined_at.asc");
        return { status: 200, body: [{ gym_id: "g-old", role: "practitioner" }, { gym_id: "g-new", role: "admin" }] };
      },
    );
    await store.getState().loadMyGym(PROFILE);
    expect(store.getState()).toMatchObject({ gym: null, pendingInvite: { gymId: "g-old", role: "practitioner" }, inviteLoaded: true, loaded: true });
    expect(sync.setActiveGyms).toHaveBeenCalledWith([]);
  });

  it("a failed invitation lookup reads as no invitation", async () => {
    const { backend, store } = setup();
    backend.on((r) => isGet("gym_memberships")(r) && r.query.get("status") === "eq.active", () => ({ status: 200, body: [] }));
    backend.on((r) => isGet("gym_memberships")(r) && r.query.get("status") === "eq.pending", () => postgrestError("42501", "denied", 403));
    await store.getState().loadMyGym(PROFILE);
    expect(store.getState()).toMatchObject({ gym: null, pendingInvite: null, loaded: true, loadFailed: false });
  });

  it("a backend failure with an empty mirror marks the load as failed rather than as a user without a gym", async () => {
    const { backend, sync, store } = setup();
    backend.on(isGet("gym_memberships"), () => postgrestError("PGRST002", "connection lost", 400));
    await expect(store.getState().loadMyGym(PROFILE)).rejects.toMatchObject({ message: "connection lost" });
    expect(store.getState()).toMatchObject({ gym: null, loaded: true, loading: false, loadFailed: true, pendingInvite: null });
    expect(store.getState().error).toEqual(expect.any(String));
    expect(sync.setActiveGyms).not.toHaveBeenCalled();
  });

  it("of overlapping loads only the newest profile's result lands", async () => {
    const { backend, store } = setup();
    const slow = gate<{ status: number; body: unknown }>();
    backend.on((r) => isGet("gym_memberships")(r) && r.query.get("profile_id") === "eq.first", () => slow.promise);
    backend.on((r) => isGet("gym_memberships")(r) && r.query.get("profile_id") === `eq.${PROFILE}`, () => ({
      status: 200,
      body: [server.membership("g-2", PROFILE, { role: "owner" })],
    }));
    backend.on(isGet("gyms"), (r) => ({ status: 200, body: server.gym(r.query.get("id")!.slice(3)) }));
    const first = store.getState().loadMyGym("first");
    await store.getState().loadMyGym(PROFILE);
    slow.open({ status: 200, body: [server.membership("g-1", "first", { role: "owner" })] });
    await first;
    expect(store.getState().gym?.id).toBe("g-2");
  });
});

describe("acceptPendingInvite", () => {
  function withInvite(backend: ScriptedBackend, gymAfterAccept: () => boolean) {
    backend.on(
      (r) => isGet("gym_memberships")(r) && r.query.get("status") === "eq.active",
      () => ({ status: 200, body: gymAfterAccept() ? [server.membership("g-inv", PROFILE, { role: "admin" })] : [] }),
    );
    backend.on((r) => isGet("gym_memberships")(r) && r.query.get("status") === "eq.pending", () => ({
      status: 200,
      body: gymAfterAccept() ? [] : [{ gym_id: "g-inv", role: "admin" }],
    }));
    backend.on(isGet("gyms"), () => ({ status: 200, body: server.gym("g-inv") }));
  }

  it("accepts on the server, loads the gym and starts a full sync", async () => {
    const { backend, sync, store } = setup();
    let accepted = false;
    withInvite(backend, () => accepted);
    backend.on(isRpc("accept_staff_invite"), () => {
      accepted = true;
      return { status: 200, body: null };
    });
    await store.getState().loadMyGym(PROFILE);
    await store.getState().acceptPendingInvite(PROFILE);
    expect(backend.rpcCalls().map((r) => r.body)).toEqual([{ p_gym_id: "g-inv", p_role: "admin" }]);
    expect(store.getState()).toMatchObject({ gym: { id: "g-inv" }, pendingInvite: null, inviteAccepted: false });
    expect(sync.sync).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["the gym is not there yet", (backend: ScriptedBackend) => void backend, undefined],
    [
      "the gym read fails",
      (backend: ScriptedBackend) => void backend.on(isGet("gym_memberships"), () => postgrestError("PGRST002", "down", 400), 1),
      expect.objectContaining({ code: "PGRST002" }),
    ],
  ])("keeps the invitation offered with GYM_NOT_LOADED when %s, and a retry skips the server call", async (_label, breakLoad, cause) => {
    const { backend, store } = setup();
    let visible = false;
    withInvite(backend, () => visible);
    await store.getState().loadMyGym(PROFILE);
    breakLoad(backend);
    // A load that failed is passed on as the cause, for the report and the log.
    const refusal = await store.getState().acceptPendingInvite(PROFILE).catch((error: unknown) => error as Error);
    expect(refusal).toMatchObject({ code: "GYM_NOT_LOADED" });
    expect((refusal as Error).cause).toEqual(cause);
    expect(store.getState()).toMatchObject({ gym: null, inviteAccepted: true, pendingInvite: { gymId: "g-inv", role: "admin" } });
    visible = true;
    await store.getState().acceptPendingInvite(PROFILE);
    expect(backend.rpcCalls()).toHaveLength(1);
    expect(store.getState()).toMatchObject({ gym: { id: "g-inv" }, inviteAccepted: false });
  });

  it("passes a refusal on and changes nothing", async () => {
    const { backend, store } = setup();
    withInvite(backend, () => false);
    backend.on(isRpc("accept_staff_invite"), () => postgrestError("P0002", "invite not found"));
    await store.getState().loadMyGym(PROFILE);
    await expect(store.getState().acceptPendingInvite(PROFILE)).rejects.toMatchObject({ code: "P0002" });
    expect(store.getState()).toMatchObject({ pendingInvite: { gymId: "g-inv" }, inviteAccepted: false, gym: null });
  });
});

describe("createGym", () => {
  function answersCreation(backend: ScriptedBackend) {
    backend.on(isRpc("create_gym"), () => ({ status: 200, body: "g-new" }));
    backend.on(isGet("gyms"), () => ({ status: 200, body: server.gym("g-new", { name: "Forge" }) }));
    backend.on(isGet("gym_memberships"), () => ({ status: 200, body: server.membership("g-new", PROFILE, { role: "owner" }) }));
  }

  it("sends only the given arguments, always the public flag, and makes the new gym active", async () => {
    const { backend, sync, store } = setup();
    answersCreation(backend);
    const gym = await store.getState().createGym({ name: "Forge", slug: null, city: "Turin", currency: "EUR" });
    expect(backend.rpcCalls()[0].body).toEqual({ p_name: "Forge", p_city: "Turin", p_currency: "EUR", p_is_public: false });
    const ownerRead = backend.requests.find(isGet("gym_memberships"))!;
    expect(Object.fromEntries(ownerRead.query)).toMatchObject({ gym_id: "eq.g-new", role: "eq.owner" });
    expect(gym.id).toBe("g-new");
    expect(store.getState()).toMatchObject({ gym: { name: "Forge" }, membership: { role: "owner" }, activeGymId: "g-new", loaded: true, loading: false });
    expect(sync.setActiveGyms).toHaveBeenCalledWith(["g-new"]);
  });

  it.each([
    ["the requested slug", { name: "Forge", slug: "forge" }, "forge"],
    ["the name without a slug", { name: "Forge Gym" }, "Forge Gym"],
  ])("a taken slug fails with SlugTakenError carrying %s", async (_label, input, slug) => {
    const { backend, store } = setup();
    backend.on(isRpc("create_gym"), () => postgrestError("23505", 'duplicate key value violates unique constraint "gyms_slug_key"', 409));
    const failure = await store.getState().createGym(input).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(SlugTakenError);
    expect(failure).toMatchObject({ name: "SlugTakenError", slug, message: `slug "${slug}" is already in use` });
  });

  it("places the new gym in the device's zone before reading it back", async () => {
    const { backend, store } = setup({ deviceTimeZone: () => "Europe/Madrid" });
    answersCreation(backend);
    await store.getState().createGym({ name: "Forge", currency: "EUR" });
    const zoneWrite = backend.tableWrites("gyms");
    expect(zoneWrite).toHaveLength(1);
    expect(zoneWrite[0]).toMatchObject({ method: "PATCH", body: { timezone: "Europe/Madrid" } });
    expect(Object.fromEntries(zoneWrite[0].query)).toMatchObject({ id: "eq.g-new" });
    const order = backend.requests.map((r) => `${r.method} ${r.path}`);
    expect(order.indexOf("PATCH /rest/v1/gyms")).toBeLessThan(order.indexOf("GET /rest/v1/gyms"));
  });

  it.each([
    ["an unknown zone", () => "Mars/Olympus_Mons"],
    ["no zone", () => undefined],
    ["a failing lookup", () => {
      throw new Error("no Intl");
    }],
  ])("leaves the server's zone alone when the device reports %s", async (_label, deviceTimeZone) => {
    const { backend, store } = setup({ deviceTimeZone });
    answersCreation(backend);
    await store.getState().createGym({ name: "Forge" });
    expect(backend.tableWrites("gyms")).toEqual([]);
  });

  it("still makes the new gym active when its zone cannot be written", async () => {
    const { backend, store } = setup({ deviceTimeZone: () => "Europe/Madrid" });
    answersCreation(backend);
    backend.on((r) => r.method === "PATCH" && r.path === "/rest/v1/gyms", () => postgrestError("42501", "denied", 403));
    const gym = await store.getState().createGym({ name: "Forge" });
    expect(gym.id).toBe("g-new");
    expect(store.getState()).toMatchObject({ activeGymId: "g-new", loading: false, error: null });
  });

  it("refuses offline without calling the server and leaves the error empty", async () => {
    const { backend, store, goOffline } = setup();
    goOffline();
    await expect(store.getState().createGym({ name: "Forge" })).rejects.toBeInstanceOf(GymCreationOfflineError);
    expect(backend.rpcCalls()).toEqual([]);
    expect(store.getState()).toMatchObject({ loading: false, error: null });
  });

  it("another refusal sets the error and reaches the caller unchanged", async () => {
    const { backend, store } = setup();
    backend.on(isRpc("create_gym"), () => postgrestError("23505", "duplicate key on name", 409));
    await expect(store.getState().createGym({ name: "Forge" })).rejects.toMatchObject({ code: "23505" });
    expect(store.getState().error).toEqual(expect.any(String));
    expect(store.getState().gym).toBeNull();
  });
});

describe("transferOwnership", () => {
  async function loadedOwner() {
    const ctx = setup();
    await mirrorGym("g-t");
    await mirrorMembership("g-t", "owner", "2025-01-01T00:00:00Z");
    await ctx.store.getState().loadMyGym(PROFILE);
    ctx.sync.setActiveGyms.mockClear();
    return ctx;
  }

  it.each([
    ["the new owner must be an active owner candidate (admin or trainer) of this gym"],
    ["the new owner must accept their staff invitation before ownership can be transferred"],
  ])("maps the server's invalid-parameter refusal %j to the eligibility error", async (message) => {
    const { backend, store } = await loadedOwner();
    backend.on(isRpc("transfer_gym_ownership"), () => postgrestError("22023", message));
    await expect(store.getState().transferOwnership("p-2")).rejects.toBeInstanceOf(TransferTargetNotEligibleError);
    expect(store.getState()).toMatchObject({ gym: { id: "g-t" }, error: null, loading: false });
  });

  it.each([
    ["42501", "only the gym's owner can transfer ownership"],
    ["P0001", "a trigger says the new owner must be an active owner, but before ownership moves"],
  ])("leaves a %s refusal as it is, whatever its message says", async (code, message) => {
    const { backend, store } = await loadedOwner();
    backend.on(isRpc("transfer_gym_ownership"), () => postgrestError(code, message));
    const failure = await store.getState().transferOwnership("p-2").catch((error: unknown) => error);
    expect(failure).not.toBeInstanceOf(TransferTargetNotEligibleError);
    expect(failure).toMatchObject({ code });
    expect(store.getState()).toMatchObject({ gym: { id: "g-t" }, error: expect.any(String) });
  });

  it("clears the gym context after a transfer", async () => {
    const { backend, sync, store } = await loadedOwner();
    await store.getState().transferOwnership("p-2");
    expect(backend.rpcCalls()[0].body).toEqual({ p_gym_id: "g-t", p_new_owner_id: "p-2" });
    expect(store.getState()).toMatchObject({ gym: null, membership: null, activeGymId: null, loading: false });
    expect(sync.setActiveGyms).toHaveBeenCalledWith([]);
  });

  it("forgets the handed-over staff memberships on the device, so the next start does not bring the gym back", async () => {
    const { store } = await loadedOwner();
    await mirrorMembership("g-t", "trainer", "2025-02-01T00:00:00Z");
    await mirrorMembership("g-t", "client", "2025-03-01T00:00:00Z");
    await store.getState().transferOwnership("p-2");
    const left = await (await getDatabase()).select("SELECT role FROM gym_memberships WHERE profile_id = ?", [PROFILE]);
    expect(left).toEqual([{ role: "client" }]);

    const restarted = setup();
    restarted.backend.on(isGet("gym_memberships"), () => ({ status: 200, body: [] }));
    await restarted.store.getState().loadMyGym(PROFILE);
    expect(restarted.store.getState()).toMatchObject({ gym: null, membership: null, loaded: true });
  });

  it("refuses offline", async () => {
    const { store, goOffline } = await loadedOwner();
    goOffline();
    await expect(store.getState().transferOwnership("p-2")).rejects.toBeInstanceOf(OwnershipTransferOfflineError);
  });
});

describe("gym settings", () => {
  async function loadedGym() {
    const ctx = setup();
    await mirrorGym("g-s");
    await mirrorMembership("g-s", "owner", "2025-01-01T00:00:00Z");
    await ctx.store.getState().loadMyGym(PROFILE);
    return ctx;
  }
  const row = async () => localDb.select().from(gyms).where(eq(gyms.id, "g-s")).get();

  it("writes a new zone locally as pending, into the store, then syncs", async () => {
    const { sync, store } = await loadedGym();
    await store.getState().setGymTimezone("America/Santiago");
    expect(await row()).toMatchObject({ timezone: "America/Santiago", pendingSync: true, updatedAt: new Date("2026-05-01T08:00:00Z") });
    expect(store.getState().gym?.timezone).toBe("America/Santiago");
    expect(sync.syncAfterWrite).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["the current zone", () => "Europe/Rome", null],
    ["an unknown zone", () => "Mars/Base", "Invalid time zone: Mars/Base"],
  ])("writes nothing for %s", async (_label, zone, message) => {
    const { sync, store } = await loadedGym();
    const call = store.getState().setGymTimezone(zone());
    if (message) await expect(call).rejects.toThrow(message);
    else await call;
    expect(await row()).toMatchObject({ timezone: "Europe/Rome", pendingSync: false });
    expect(sync.syncAfterWrite).not.toHaveBeenCalled();
  });

  it.each([
    ["the logo", (s: GymState) => s.setGymLogo("https://cdn.test/logo.png")],
    ["the zone", (s: GymState) => s.setGymTimezone("America/Santiago")],
    ["the currency", (s: GymState) => s.setGymCurrency("CLP")],
    ["the payment collection", (s: GymState) => s.setPractitionersCanCollectPayments(true)],
  ])("refuses a practitioner's change of %s without writing or queueing anything", async (_label, change) => {
    const { backend, sync, store } = setup();
    await mirrorGym("g-s");
    await mirrorMembership("g-s", "practitioner", "2025-01-01T00:00:00Z");
    await store.getState().loadMyGym(PROFILE);
    const requests = backend.requests.length;
    await expect(change(store.getState())).rejects.toBeInstanceOf(GymSettingsNotAllowedError);
    expect(await row()).toMatchObject({ timezone: "Europe/Rome", currency: "EUR", logoUrl: null, practitionersCanCollectPayments: false, pendingSync: false });
    expect(backend.requests.slice(requests)).toEqual([]);
    expect(sync.syncAfterWrite).not.toHaveBeenCalled();
  });

  it("refuses a currency code in lower case", async () => {
    const { store } = await loadedGym();
    await expect(store.getState().setGymCurrency("eur")).rejects.toThrow("Invalid currency code: eur");
    await store.getState().setGymCurrency("CLP");
    expect(await row()).toMatchObject({ currency: "CLP", pendingSync: true });
  });

  it("stores a logo address and its removal", async () => {
    const { store } = await loadedGym();
    await store.getState().setGymLogo("https://cdn.test/logo.png");
    expect(store.getState().gym?.logoUrl).toBe("https://cdn.test/logo.png");
    await store.getState().setGymLogo(null);
    expect(await row()).toMatchObject({ logoUrl: null, pendingSync: true });
    expect(store.getState().gym?.logoUrl).toBeUndefined();
  });

  it("changes the collect flag on the server first, then the mirror without marking it pending", async () => {
    const { backend, store } = await loadedGym();
    await store.getState().setPractitionersCanCollectPayments(false);
    expect(backend.tableWrites("gyms")).toEqual([]);
    backend.on((r) => r.method === "PATCH" && r.path === "/rest/v1/gyms", () => ({ status: 200, body: [{ id: "g-s" }] }));
    await store.getState().setPractitionersCanCollectPayments(true);
    const patch = backend.tableWrites("gyms")[0];
    expect(patch.body).toEqual({ practitioners_can_collect_payments: true });
    expect(patch.query.get("id")).toBe("eq.g-s");
    expect(store.getState().gym?.practitionersCanCollectPayments).toBe(true);
    expect(await row()).toMatchObject({ practitionersCanCollectPayments: true, pendingSync: false, syncedAt: new Date("2026-05-01T08:00:00Z") });
  });

  it("fails when the collect flag update matched no row", async () => {
    const { backend, store } = await loadedGym();
    backend.on((r) => r.method === "PATCH" && r.path === "/rest/v1/gyms", () => ({ status: 200, body: [] }));
    await expect(store.getState().setPractitionersCanCollectPayments(true)).rejects.toThrow("the setting could not be changed");
    expect(store.getState().gym?.practitionersCanCollectPayments).toBe(false);
  });

  it("refreshGymCurrency takes a currency the pull brought into the mirror", async () => {
    const { store } = await loadedGym();
    await localDb.update(gyms).set({ currency: "ARS" }).where(eq(gyms.id, "g-s"));
    await store.getState().refreshGymCurrency();
    expect(store.getState().gym?.currency).toBe("ARS");
  });
});
