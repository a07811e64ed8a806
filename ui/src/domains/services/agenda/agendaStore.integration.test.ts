// The agenda and payment actions of the services store against the real SQL plugin, and their refusals through a scripted backend.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../../test/localDatabase";
import { createScriptedRest } from "../../../../test/scriptedRest";
import { getDatabase, initializeDatabase } from "../../../lib/db";
import { ServiceError, ServicePaymentRuleError } from "../../../lib/serviceErrors";
import { activeGymSet } from "../../../sync/pull/activeGyms";
import { enqueueRpc } from "../../../sync/queue/rpcQueue";
import { clearFailures } from "../../../sync/engine/syncFailures";
import { createSyncService } from "../../../sync/engine/syncService";
import type { RpcDeadLetterListener } from "../../../sync/engine/syncService";
import type { ServicesViewer } from "../servicesModel";
import { createServicesStore } from "../servicesStore";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "gym-1";
const ADMIN: ServicesViewer = { role: "admin", userId: "admin-1" };
const PRAC: ServicesViewer = { role: "practitioner", userId: "prac-1" };
const NOW = Date.parse("2026-12-16T12:00:00Z");
const T = Math.floor(NOW / 1000) - 86_400;
const TOMORROW_10 = Date.parse("2026-12-17T10:00:00Z");

const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select<Record<string, unknown>>(query, values);

const TABLES = [
  "gyms",
  "gym_services",
  "gym_service_practitioners",
  "gym_service_patients",
  "gym_service_appointments",
  "gym_service_attendees",
  "gym_service_packs",
  "gym_finances",
  "finance_categories",
  "sync_rpc_queue",
  "sync_dead_letters",
];

beforeEach(async () => {
  for (const table of TABLES) await sql(`DELETE FROM ${table}`);
  await sql(
    "INSERT INTO gyms (id, name, currency, timezone, practitioners_can_collect_payments, created_at, updated_at, pending_sync) VALUES (?, 'Gym', 'EUR', 'Europe/Rome', 1, ?, ?, 0)",
    [GYM, T, T],
  );
  for (const [id, kind, capacity] of [["svc-ind", "individual", 1], ["svc-grp", "group", 3]] as const) {
    await sql(
      "INSERT INTO gym_services (id, gym_id, name, kind, duration_min, price, currency, capacity, active, created_at, updated_at, pending_sync) VALUES (?, ?, ?, ?, 60, 40, 'USD', ?, 1, ?, ?, 0)",
      [id, GYM, id, kind, capacity, T, T],
    );
    await sql(
      "INSERT INTO gym_service_practitioners (id, gym_id, service_id, practitioner_id, created_at, pending_sync) VALUES (?, ?, ?, 'prac-1', ?, 0)",
      [`as-${id}`, GYM, id, T],
    );
  }
  for (const id of ["pat-1", "pat-2"]) {
    await sql(
      "INSERT INTO gym_service_patients (id, gym_id, full_name, phone, created_by, created_at, updated_at, pending_sync) VALUES (?, ?, ?, '555-0100', 'prac-1', ?, ?, 0)",
      [id, GYM, id, T, T],
    );
  }
  await sql(
    "INSERT INTO finance_categories (id, gym_id, name, type, is_default, sort_order, archived, created_at, pending_sync) VALUES ('cat-services', ?, 'Services', 'income', 1, 0, 0, ?, 0)",
    [GYM, T],
  );
  clearFailures();
  activeGymSet.clear();
});

afterEach(() => {
  vi.restoreAllMocks();
});

let ids = 0;
beforeEach(() => {
  ids = 0;
});

function setup(deps: { enqueue?: typeof enqueueRpc; subscribe?: (listener: RpcDeadLetterListener) => () => void } = {}) {
  const enqueue = vi.fn(deps.enqueue ?? enqueueRpc);
  const store = createServicesStore({
    sync: { syncAfterWrite: async () => {}, refreshRpcQueueStatus: async () => {} },
    enqueueRpc: enqueue,
    subscribeRpcDeadLetter: deps.subscribe,
    now: () => NOW,
    newId: () => `new-${++ids}`,
  });
  return { store, enqueue };
}

async function insertPack(id: string, fields: { serviceId?: string | null; used?: number; createdAt?: number } = {}) {
  await sql(
    "INSERT INTO gym_service_packs (id, gym_id, patient_id, service_id, sessions_total, sessions_used, price, currency, created_at, updated_at) VALUES (?, ?, 'pat-1', ?, 5, ?, 100, 'USD', ?, ?)",
    [id, GYM, fields.serviceId ?? null, fields.used ?? 0, fields.createdAt ?? T, T],
  );
}

async function bookedSeat(viewer: ServicesViewer = ADMIN, serviceId = "svc-ind") {
  const { store, enqueue } = setup();
  await store.getState().load(GYM, viewer);
  await store.getState().createAppointment({
    serviceId,
    practitionerId: "prac-1",
    startsAt: TOMORROW_10,
    patient: { kind: "existing", patientId: "pat-1" },
    location: null,
  });
  const seat = store.getState().snapshot!.attendees[0];
  enqueue.mockClear();
  return { store, enqueue, seatId: seat.id, appointmentId: seat.appointmentId };
}

const queued = () => rows("SELECT fn, args FROM sync_rpc_queue ORDER BY rowid");

describe("booking", () => {
  it("queues the booking and mirrors the appointment with the service's terms and the patient's seat", async () => {
    const { store, seatId, appointmentId } = await bookedSeat();
    const calls = await queued();
    expect(calls.map((c) => c.fn)).toEqual(["create_service_appointment"]);
    expect(JSON.parse(String(calls[0].args))).toMatchObject({
      p_appointment_id: appointmentId,
      p_attendee_id: seatId,
      p_patient_id: "pat-1",
      p_starts_at: "2026-12-17T10:00:00.000Z",
    });
    const appointment = store.getState().snapshot!.appointments[0];
    expect(appointment).toMatchObject({ status: "scheduled", price: 40, currency: "USD", capacity: 1, createdBy: "admin-1" });
    expect(+appointment.endsAt - +appointment.startsAt).toBe(60 * 60_000);
  });

  it.each([
    ["an overlapping slot of the same practitioner", { startsAt: TOMORROW_10 + 30 * 60_000 }, "SLOT_TAKEN"],
    ["an unknown service", { serviceId: "svc-x" }, "SERVICE_NOT_FOUND"],
    ["a practitioner not assigned to it", { practitionerId: "prac-2" }, "PRACTITIONER_NOT_ASSIGNED"],
    ["a patient not in the gym", { patient: { kind: "existing" as const, patientId: "pat-x" } }, "PATIENT_NOT_FOUND"],
  ])("refuses %s and queues nothing", async (_label, change, code) => {
    const { store, enqueue } = await bookedSeat();
    const request = {
      serviceId: "svc-ind",
      practitionerId: "prac-1",
      startsAt: TOMORROW_10 + 2 * 3600_000,
      patient: { kind: "existing" as const, patientId: "pat-2" },
      location: null,
      ...change,
    };
    await expect(store.getState().createAppointment(request)).rejects.toEqual(new ServiceError(code as never));
    expect(enqueue).not.toHaveBeenCalled();
  });

  it("refuses a practitioner booking for a colleague, and a retired service before anything else", async () => {
    const { store } = setup();
    await store.getState().load(GYM, PRAC);
    const request = { serviceId: "svc-ind", practitionerId: "prac-2", startsAt: TOMORROW_10, patient: null, location: null };
    await expect(store.getState().createAppointment(request)).rejects.toEqual(new ServiceError("NOT_ALLOWED"));
    await sql("UPDATE gym_services SET active = 0 WHERE id = 'svc-ind'");
    await store.getState().reload();
    await expect(store.getState().createAppointment(request)).rejects.toEqual(new ServiceError("SERVICE_INACTIVE"));
  });

  it("books a member as a new patient once and reuses that patient afterwards", async () => {
    const { store, enqueue } = setup();
    await store.getState().load(GYM, ADMIN);
    for (const hour of [0, 2]) {
      await store.getState().createAppointment({
        serviceId: "svc-ind",
        practitionerId: "prac-1",
        startsAt: TOMORROW_10 + hour * 3600_000,
        patient: { kind: "member", profileId: "prof-9" },
        location: null,
      });
    }
    const created = await rows("SELECT id, created_by, pending_sync FROM gym_service_patients WHERE profile_id = 'prof-9'");
    expect(created).toEqual([{ id: "new-1", created_by: "admin-1", pending_sync: 1 }]);
    expect(store.getState().snapshot!.attendees.map((s) => s.patientId)).toEqual(["new-1", "new-1"]);
    // Only the booking that registered the patient takes it away if the server refuses it.
    expect(enqueue.mock.calls.map((call) => call[2])).toEqual([{ madePatientId: "new-1" }, undefined]);
  });

  it("registers a new external person with the booking, and books nothing for an invalid one", async () => {
    const { store, enqueue } = setup();
    await store.getState().load(GYM, ADMIN);
    const request = (fullName: string, startsAt: number) => ({
      serviceId: "svc-ind",
      practitionerId: "prac-1",
      startsAt,
      patient: { kind: "external" as const, fullName, phone: " 555-0199 " },
      location: null,
    });
    await expect(store.getState().createAppointment(request("   ", TOMORROW_10))).rejects.toThrow(
      "services.validation.nameRequired",
    );
    expect(enqueue).not.toHaveBeenCalled();
    await store.getState().createAppointment(request(" Luis Vega ", TOMORROW_10));
    const [created] = await rows("SELECT id, full_name, phone, profile_id FROM gym_service_patients WHERE full_name = 'Luis Vega'");
    expect(created).toMatchObject({ phone: "555-0199", profile_id: null });
    expect(enqueue.mock.calls[0][1]).toMatchObject({ p_patient_id: created.id });
    expect(enqueue.mock.calls[0][2]).toEqual({ madePatientId: created.id });
  });
});

describe("seats", () => {
  it("cancelling the only seat of an individual appointment cancels it; one of two group seats does not", async () => {
    const single = await bookedSeat();
    await single.store.getState().cancelAttendance(single.seatId);
    expect(single.store.getState().snapshot!.appointments[0]).toMatchObject({ status: "cancelled", cancelledBy: "admin-1" });

    await sql("DELETE FROM gym_service_appointments");
    await sql("DELETE FROM gym_service_attendees");
    const group = await bookedSeat(ADMIN, "svc-grp");
    await group.store.getState().addAttendee(group.appointmentId, { kind: "existing", patientId: "pat-2" });
    await group.store.getState().cancelAttendance(group.seatId);
    const state = group.store.getState().snapshot!;
    expect(state.appointments[0].status).toBe("scheduled");
    expect(state.attendees.map((s) => [s.patientId, s.status]).sort()).toEqual([["pat-1", "cancelled"], ["pat-2", "booked"]]);
  });

  it("refuses a second seat for a patient who holds one, and revives a cancelled seat under its old id", async () => {
    const { store, enqueue, seatId, appointmentId } = await bookedSeat(ADMIN, "svc-grp");
    await expect(store.getState().addAttendee(appointmentId, { kind: "existing", patientId: "pat-1" })).rejects.toEqual(
      new ServiceError("APPOINTMENT_FULL"),
    );
    expect(enqueue).not.toHaveBeenCalled();
    await store.getState().cancelAttendance(seatId);
    await store.getState().addAttendee(appointmentId, { kind: "existing", patientId: "pat-1" });
    expect(enqueue).toHaveBeenLastCalledWith("add_service_attendee", {
      p_attendee_id: seatId,
      p_appointment_id: appointmentId,
      p_patient_id: "pat-1",
    });
    expect(store.getState().snapshot!.attendees).toEqual([
      expect.objectContaining({ id: seatId, status: "booked", cancelledAt: null, cancelledBy: null }),
    ]);
  });
});

describe("attendance", () => {
  it("takes this service's pack over an any-service pack on attending, and undoing gives the session back", async () => {
    await insertPack("pack-any", { createdAt: T - 1000 });
    await insertPack("pack-svc", { serviceId: "svc-ind", used: 2 });
    const { store, seatId } = await bookedSeat();
    await store.getState().markAttendance(seatId, "attended");
    let snapshot = store.getState().snapshot!;
    expect(snapshot.attendees[0]).toMatchObject({ status: "attended", packId: "pack-svc" });
    expect(snapshot.packs.find((p) => p.id === "pack-svc")?.sessionsUsed).toBe(3);
    expect(snapshot.appointments[0].status).toBe("completed");

    await store.getState().markAttendance(seatId, "booked");
    snapshot = store.getState().snapshot!;
    expect(snapshot.attendees[0]).toMatchObject({ status: "booked", packId: null });
    expect(snapshot.packs.find((p) => p.id === "pack-svc")?.sessionsUsed).toBe(2);
    expect(snapshot.appointments[0].status).toBe("scheduled");
  });

  it("queues nothing for the same mark twice and refuses a jump from attended to no_show", async () => {
    const { store, enqueue, seatId } = await bookedSeat();
    await store.getState().markAttendance(seatId, "attended");
    await store.getState().markAttendance(seatId, "attended");
    expect(enqueue).toHaveBeenCalledTimes(1);
    await expect(store.getState().markAttendance(seatId, "no_show")).rejects.toEqual(
      new ServiceError("ATTENDANCE_ALREADY_MARKED"),
    );
    expect(enqueue).toHaveBeenCalledTimes(1);
    expect(store.getState().snapshot!.attendees[0].status).toBe("attended");
  });

  it("refuses to cancel an appointment with a marked seat", async () => {
    const { store, seatId, appointmentId } = await bookedSeat();
    await store.getState().markAttendance(seatId, "no_show");
    await expect(store.getState().cancelAppointment(appointmentId)).rejects.toEqual(
      new ServiceError("ATTENDANCE_ALREADY_MARKED"),
    );
  });
});

describe("payments", () => {
  it("mirrors a session payment as a services income entry under its idempotency key and stamps the seat", async () => {
    const { store, enqueue, seatId } = await bookedSeat();
    await store.getState().registerSessionPayment(seatId, { amount: 25, categoryId: null, paidOn: "2026-12-16" });
    const [fn, args] = enqueue.mock.calls[0];
    expect(fn).toBe("register_service_payment");
    const key = (args as Record<string, unknown>).p_idempotency_key;
    expect(await rows("SELECT id, category_id, amount, currency, source, pending_sync FROM gym_finances")).toEqual([
      { id: key, category_id: "cat-services", amount: 25, currency: "USD", source: "services", pending_sync: 0 },
    ]);
    expect(store.getState().snapshot!.attendees[0].financeId).toBe(key);
    await expect(
      store.getState().registerSessionPayment(seatId, { amount: 25, paidOn: "2026-12-16" }),
    ).rejects.toEqual(new ServiceError("ALREADY_PAID"));
  });

  it("holds a practitioner to the session price and the last seven days", async () => {
    const { store, enqueue, seatId } = await bookedSeat(PRAC);
    await expect(store.getState().registerSessionPayment(seatId, { amount: 39.99, paidOn: "2026-12-16" })).rejects.toEqual(
      new ServicePaymentRuleError("amount"),
    );
    await expect(store.getState().registerSessionPayment(seatId, { amount: 40, paidOn: "2026-12-08" })).rejects.toEqual(
      new ServicePaymentRuleError("date"),
    );
    expect(enqueue).not.toHaveBeenCalled();
    await store.getState().registerSessionPayment(seatId, { amount: 40, categoryId: "cat-other", paidOn: "2026-12-09" });
    expect(enqueue.mock.calls[0][1]).toMatchObject({ p_amount: 40, p_category_id: null, p_paid_on: "2026-12-09" });
  });

  it("sells a pack in the service's currency and collects it at sale", async () => {
    const { store, enqueue } = setup();
    await store.getState().load(GYM, ADMIN);
    const packId = await store.getState().sellPack({
      patientId: "pat-1",
      serviceId: "svc-ind",
      sessionsTotal: 10,
      price: 300,
      expiresOn: "2027-06-30",
      collect: { paidOn: "2026-12-16" },
    });
    expect(enqueue.mock.calls.map((c) => c[0])).toEqual(["sell_service_pack", "register_service_payment"]);
    const key = (enqueue.mock.calls[1][1] as Record<string, unknown>).p_idempotency_key;
    expect(await rows("SELECT currency, finance_id FROM gym_service_packs WHERE id = ?", [packId])).toEqual([
      { currency: "USD", finance_id: key },
    ]);
    expect(await rows("SELECT amount, currency FROM gym_finances")).toEqual([{ amount: 300, currency: "USD" }]);
  });
});

describe("refused and retried calls through the sync engine", () => {
  const silent = { log: () => {}, warn: () => {}, error: () => {} };

  async function stack() {
    const backend = createScriptedRest();
    await backend.signIn(ADMIN.userId);
    const service = createSyncService({
      client: backend.client,
      connectivity: { fetch: async () => ({ isConnected: true, isInternetReachable: null }), subscribe: () => () => {} },
      logger: silent,
    });
    const { store } = setup({ subscribe: (listener) => service.subscribeRpcDeadLetter(listener) });
    await store.getState().load(GYM, ADMIN);
    return { backend, service, store };
  }

  it("removes a refused booking's optimistic rows and shows one rejection notice", async () => {
    const { backend, service, store } = await stack();
    backend.onRpc("create_service_appointment", () => {
      throw { code: "P0001", message: "OUTSIDE_AVAILABILITY" };
    });
    await store.getState().createAppointment({
      serviceId: "svc-ind",
      practitionerId: "prac-1",
      startsAt: TOMORROW_10,
      patient: { kind: "existing", patientId: "pat-1" },
      location: null,
    });
    expect(await rows("SELECT id FROM gym_service_attendees")).toHaveLength(1);
    await service.sync();
    await vi.waitFor(async () => expect(await rows("SELECT id FROM gym_service_appointments")).toEqual([]));
    await service.sync();
    expect(await rows("SELECT id FROM gym_service_attendees")).toEqual([]);
    expect(store.getState().rejections).toEqual([
      expect.objectContaining({ fn: "create_service_appointment", code: "OUTSIDE_AVAILABILITY" }),
    ]);
  });

  it("sends a retried payment under the same key and keeps one income entry", async () => {
    const { backend, service, store } = await stack();
    const seatId = "seat-x";
    await sql(
      "INSERT INTO gym_service_appointments (id, gym_id, service_id, practitioner_id, starts_at, ends_at, price, currency, created_at, updated_at) VALUES ('appt-x', ?, 'svc-ind', 'prac-1', ?, ?, 40, 'USD', ?, ?)",
      [GYM, T, T + 3600, T, T],
    );
    await sql(
      "INSERT INTO gym_service_attendees (id, gym_id, appointment_id, patient_id, booked_at, created_at, updated_at) VALUES (?, ?, 'appt-x', 'pat-1', ?, ?, ?)",
      [seatId, GYM, T, T, T],
    );
    await store.getState().reload();
    const applied = new Set<unknown>();
    let answers = 0;
    backend.onRpc("register_service_payment", (args) => {
      applied.add(args.p_idempotency_key);
      // The first answer is lost on the way back, so the engine sends the call again.
      if (++answers === 1) throw { code: "08006", message: "connection reset" };
      return null;
    });
    await store.getState().registerSessionPayment(seatId, { amount: 40, paidOn: "2026-12-16" });
    await service.sync();
    await service.sync();
    await vi.waitFor(async () => expect(await rows("SELECT id FROM sync_rpc_queue WHERE status != 'dead'")).toEqual([]));
    const entries = await rows("SELECT id FROM gym_finances");
    expect(backend.rpcCalls.filter((c) => c.fn === "register_service_payment").length).toBeGreaterThanOrEqual(2);
    expect([...applied]).toEqual(entries.map((e) => e.id));
    expect(entries).toHaveLength(1);
  });
});
