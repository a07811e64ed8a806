import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ScriptedBackend, gate, isRpc, postgrestError, scriptedClient, type RecordedRequest } from "../../../test/scriptedBackend";
import { createInviteStore } from "./inviteStore";

const ROW = { id: "i1", gym_id: "g1", email: "ann@gym.test", role: "trainer", token: "tok1", expires_at: "2026-03-17T12:00:00Z", created_at: "2026-03-10T12:00:00Z" };

const isList = (r: RecordedRequest) => r.method === "GET" && r.path === "/rest/v1/gym_invites";
const isSend = (r: RecordedRequest) => r.path === "/functions/v1/send-gym-invite";

function setup() {
  const backend = new ScriptedBackend();
  backend.on(isList, () => ({ status: 200, body: [ROW] }));
  backend.on(isRpc("create_gym_invite"), () => ({ status: 200, body: ROW }));
  backend.on(isSend, () => ({ status: 200, body: { delivery: "manual" } }));
  const sync = { syncAfterWrite: vi.fn(async () => {}) };
  const store = createInviteStore({
    backend: scriptedClient(backend),
    sync,
    locale: () => "it",
    translate: (key) => `t:${key}`,
  });
  return { backend, store, sync, state: () => store.getState() };
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("inviteStore.loadInvites", () => {
  it("asks for every unanswered invitation of the gym, expired ones too, newest first", async () => {
    const { backend, state } = setup();
    await state().loadInvites("g1");
    const query = backend.requests.find(isList)!.query;
    expect(query.get("gym_id")).toBe("eq.g1");
    expect(query.get("accepted_at")).toBe("is.null");
    expect(query.has("expires_at")).toBe(false);
    expect(query.get("order")).toBe("created_at.desc");
    expect(state().invites.map((invite) => invite.id)).toEqual(["i1"]);
  });

  it("empties the list and holds the load-failed text when the read fails", async () => {
    const { backend, state } = setup();
    await state().loadInvites("g1");
    backend.on(isList, () => postgrestError("42501", "permission denied", 403));
    await expect(state().loadInvites("g1")).resolves.toBeUndefined();
    expect(state()).toMatchObject({ invites: [], loading: false, error: "t:gymInvites.errors.loadFailed" });
  });

  it("lets only the latest load set the list, so a slow answer for another gym is dropped", async () => {
    const { backend, state } = setup();
    const slow = gate<void>();
    backend.on(
      (r) => isList(r) && r.query.get("gym_id") === "eq.old",
      async () => {
        await slow.promise;
        return { status: 200, body: [{ ...ROW, id: "stale", gym_id: "old" }] };
      },
    );
    await state().loadInvites("g1");
    const first = state().loadInvites("old");
    expect(state().invites).toEqual([]);
    await state().loadInvites("g1");
    slow.open();
    await first;
    expect(state().invites.map((invite) => invite.id)).toEqual(["i1"]);
  });
});

describe("inviteStore.createInvite", () => {
  it("sends the address trimmed and in lower case and answers the link to share", async () => {
    const { backend, state } = setup();
    const created = await state().createInvite("g1", "  Ann@Gym.TEST ", "trainer");
    expect(backend.rpcCalls()[0].body).toEqual({ p_gym_id: "g1", p_email: "ann@gym.test", p_role: "trainer" });
    expect(backend.requests.find(isSend)!.body).toEqual({ inviteId: "i1", locale: "it" });
    expect(created).toMatchObject({ delivery: "not-sent", invite: { id: "i1", token: "tok1" } });
    expect(created.url).toMatch(/\/it\/invite\/tok1$/);
    expect(state().invites).toHaveLength(1);
  });

  it("syncs after the invitation is made, so its pending row reaches the roster at once", async () => {
    const { sync, state } = setup();
    await state().createInvite("g1", "ann@gym.test", "trainer");
    expect(sync.syncAfterWrite).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["resend", { status: 200, body: { delivery: "resend" } }, "sent"],
    ["manual", { status: 200, body: { delivery: "manual" } }, "not-sent"],
    ["an error answer", { status: 500, body: { error: "smtp down" } }, "not-sent"],
  ])("an edge function answering %s gives %s", async (_case, reply, delivery) => {
    const { backend, state } = setup();
    backend.on(isSend, () => reply);
    expect((await state().createInvite("g1", "ann@gym.test", "trainer")).delivery).toBe(delivery);
  });

  it("keeps the invitation when the edge function cannot be reached", async () => {
    const { backend, state } = setup();
    backend.on(isSend, () => Promise.reject(new TypeError("fetch failed")));
    expect((await state().createInvite("g1", "ann@gym.test", "trainer")).delivery).toBe("not-sent");
  });

  it.each([
    [postgrestError("22023", "INVALID_EMAIL"), "INVALID_EMAIL"],
    [{ status: 200, body: null }, "INVITE_NOT_FOUND"],
    [{ status: 200, body: { ...ROW, role: "owner" } }, "INVALID_INVITE_ROLE"],
  ])("refuses with %o as %s and sends nothing", async (reply, code) => {
    const { backend, state, sync } = setup();
    backend.on(isRpc("create_gym_invite"), () => reply);
    await expect(state().createInvite("g1", "ann@gym.test", "trainer")).rejects.toMatchObject({ name: "GymInviteError", code });
    expect(backend.requests.some(isSend)).toBe(false);
    expect(sync.syncAfterWrite).not.toHaveBeenCalled();
  });
});

describe("inviteStore.cancelInvite", () => {
  it("cancels by id and reloads the list", async () => {
    const { backend, state } = setup();
    await state().cancelInvite("g1", "i1");
    expect(backend.rpcCalls()[0]).toMatchObject({ path: "/rest/v1/rpc/cancel_gym_invite", body: { p_id: "i1" } });
    expect(backend.requests.filter(isList)).toHaveLength(1);
  });

  it("passes a refusal on as its invitation error and keeps the list", async () => {
    const { backend, state } = setup();
    await state().loadInvites("g1");
    backend.on(isRpc("cancel_gym_invite"), () => postgrestError("22023", "INVITE_ALREADY_USED"));
    await expect(state().cancelInvite("g1", "i1")).rejects.toMatchObject({ code: "INVITE_ALREADY_USED" });
    expect(state().invites).toHaveLength(1);
  });
});

describe("inviteStore.reset", () => {
  it("drops a load still running for the previous session", async () => {
    const { backend, store, state } = setup();
    const slow = gate<void>();
    backend.on(isList, async () => {
      await slow.promise;
      return { status: 200, body: [ROW] };
    });
    const load = state().loadInvites("g1");
    store.reset();
    slow.open();
    await load;
    expect(state()).toMatchObject({ invites: [], error: null });
  });
});
