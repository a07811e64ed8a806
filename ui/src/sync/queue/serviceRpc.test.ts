// Service server functions: the refusal catalogue, their arguments and the compensation of a refused call.
import { describe, expect, it, vi } from "vitest";
import {
  addServiceAttendeeArgs,
  cancelServiceAppointmentArgs,
  cancelServiceAttendanceArgs,
  compensateServiceRpc,
  createServiceAppointmentArgs,
  isServiceBusinessRefusal,
  isServiceErrorCode,
  isServiceRpc,
  markServiceAttendanceArgs,
  registerServicePaymentArgs,
  sellServicePackArgs,
  SERVICE_BUSINESS_REFUSALS,
  SERVICE_ERROR_CODES,
  SERVICE_ERROR_MESSAGE_KEYS,
  SERVICE_ERROR_TEXTS_EN,
  ServiceError,
  ServicePaymentRuleError,
  serviceErrorCode,
  serviceRejectionMessageKey,
} from "./serviceRpc";
import type { RpcQueueEntry } from "../rpcTypes";

describe("service error catalogue", () => {
  it("has 23 codes, 15 business refusals, and an English text for every key", () => {
    expect(SERVICE_ERROR_CODES).toHaveLength(23);
    expect(SERVICE_BUSINESS_REFUSALS).toHaveLength(15);
    for (const code of SERVICE_ERROR_CODES) expect(SERVICE_ERROR_TEXTS_EN[SERVICE_ERROR_MESSAGE_KEYS[code]]).toBeTruthy();
    expect(SERVICE_ERROR_TEXTS_EN["services.errors.paymentNotAllowed"]).toBeTruthy();
  });

  it.each([
    [{ message: "SLOT_TAKEN" }, "SLOT_TAKEN", true],
    [{ message: "  SLOT_TAKEN \n" }, "SLOT_TAKEN", true],
    [{ code: "23P01", message: "conflicting key value violates exclusion constraint" }, "SLOT_TAKEN", true],
    [{ code: " 23p01 ", message: "whatever" }, "SLOT_TAKEN", true],
    [new Error("APPOINTMENT_FULL"), "APPOINTMENT_FULL", true],
    [new ServiceError("NOT_ALLOWED"), "NOT_ALLOWED", true],
    [{ message: "SERVICES_CATEGORY_MISSING" }, "SERVICES_CATEGORY_MISSING", true],
    [{ message: "NOT_AUTHENTICATED" }, "NOT_AUTHENTICATED", false],
    [{ message: "PATIENT_NOT_FOUND" }, "PATIENT_NOT_FOUND", false],
    [{ message: "slot_taken" }, null, false],
    [{ message: "SLOT_TAKEN: details" }, null, false],
    [{ code: "23505", message: "duplicate" }, null, false],
    ["SLOT_TAKEN", null, false],
    [null, null, false],
  ])("%j has code %s (business refusal: %s)", (error, code, business) => {
    expect(serviceErrorCode(error)).toBe(code);
    expect(isServiceBusinessRefusal(error)).toBe(business);
  });

  it.each([
    ["register_service_payment", "NOT_ALLOWED", "services.errors.paymentNotAllowed"],
    ["create_service_appointment", "NOT_ALLOWED", "services.errors.notAllowed"],
    ["create_service_appointment", "SLOT_TAKEN", "services.errors.slotTaken"],
    ["add_service_attendee", "PACK_NOT_FOUND", "services.errors.notFound"],
    ["add_service_attendee", null, "errors.generic"],
  ] as const)("rejection of %s with %s reads %s", (fn, code, key) => {
    expect(serviceRejectionMessageKey(fn, code)).toBe(key);
  });

  it("names its error classes and their messages", () => {
    const error = new ServiceError("SLOT_TAKEN");
    expect([error.name, error.message, error.code]).toEqual(["ServiceError", "SLOT_TAKEN", "SLOT_TAKEN"]);
    const rule = new ServicePaymentRuleError("date");
    expect([rule.name, rule.message, rule.field]).toEqual([
      "ServicePaymentRuleError",
      "service payment date outside the practitioner rules",
      "date",
    ]);
    expect(isServiceRpc("register_service_payment")).toBe(true);
    expect(isServiceRpc("register_dues_payment")).toBe(false);
    expect(isServiceErrorCode("SLOT_TAKEN")).toBe(true);
    expect(isServiceErrorCode("SLOT")).toBe(false);
  });
});

describe("service argument builders", () => {
  it.each([
    [
      "appointment with every value",
      () =>
        createServiceAppointmentArgs({
          appointmentId: "a1",
          serviceId: "s1",
          practitionerId: "p1",
          startsAt: new Date(Date.UTC(2025, 2, 4, 13, 30)),
          patientId: "pt1",
          attendeeId: "at1",
          location: "Room 2",
        }),
      {
        p_appointment_id: "a1",
        p_service_id: "s1",
        p_practitioner_id: "p1",
        p_starts_at: "2025-03-04T13:30:00.000Z",
        p_patient_id: "pt1",
        p_attendee_id: "at1",
        p_location: "Room 2",
      },
    ],
    [
      "appointment without optional values, start in epoch ms",
      () => createServiceAppointmentArgs({ appointmentId: "a1", serviceId: "s1", practitionerId: "p1", startsAt: Date.UTC(2025, 0, 1) }),
      {
        p_appointment_id: "a1",
        p_service_id: "s1",
        p_practitioner_id: "p1",
        p_starts_at: "2025-01-01T00:00:00.000Z",
        p_patient_id: null,
        p_attendee_id: null,
        p_location: null,
      },
    ],
    ["attendee", () => addServiceAttendeeArgs("at1", "a1", "pt1"), { p_attendee_id: "at1", p_appointment_id: "a1", p_patient_id: "pt1" }],
    ["cancel attendance", () => cancelServiceAttendanceArgs("at1"), { p_attendee_id: "at1" }],
    ["cancel appointment", () => cancelServiceAppointmentArgs("a1"), { p_appointment_id: "a1" }],
    ["mark attendance", () => markServiceAttendanceArgs("at1", "attended"), { p_attendee_id: "at1", p_status: "attended" }],
    [
      "pack",
      () => sellServicePackArgs({ packId: "k1", patientId: "pt1", serviceId: "s1", sessionsTotal: 10, price: 250.5, expiresOn: "2025-12-31" }),
      { p_pack_id: "k1", p_patient_id: "pt1", p_service_id: "s1", p_sessions_total: 10, p_price: 250.5, p_expires_on: "2025-12-31" },
    ],
    [
      "pack without expiry",
      () => sellServicePackArgs({ packId: "k1", patientId: "pt1", serviceId: "s1", sessionsTotal: 4, price: 80 }),
      { p_pack_id: "k1", p_patient_id: "pt1", p_service_id: "s1", p_sessions_total: 4, p_price: 80, p_expires_on: null },
    ],
    [
      "payment for a seat",
      () => registerServicePaymentArgs("key1", { attendeeId: "at1", amount: 30, categoryId: "c1", paidOn: "2025-03-04" }),
      { p_idempotency_key: "key1", p_attendee_id: "at1", p_pack_id: null, p_amount: 30, p_category_id: "c1", p_paid_on: "2025-03-04" },
    ],
    [
      "payment for a pack, no category",
      () => registerServicePaymentArgs("key2", { packId: "k1", attendeeId: "", amount: 200, paidOn: "2025-03-04" }),
      { p_idempotency_key: "key2", p_attendee_id: null, p_pack_id: "k1", p_amount: 200, p_category_id: null, p_paid_on: "2025-03-04" },
    ],
  ])("%s", (_label, build, expected) => {
    expect(build()).toStrictEqual(expected);
  });

  it.each([
    ["both targets", { attendeeId: "at1", packId: "k1" }],
    ["neither target", {}],
    ["only empty targets", { attendeeId: "", packId: "" }],
  ])("a payment with %s fails", (_label, targets) => {
    expect(() => registerServicePaymentArgs("key", { ...targets, amount: 1, paidOn: "2025-01-01" })).toThrow(
      "a service payment targets exactly one of attendee or pack",
    );
  });

  it("refuses an invalid start instant", () => {
    expect(() => createServiceAppointmentArgs({ appointmentId: "a", serviceId: "s", practitionerId: "p", startsAt: "not a time" })).toThrow(RangeError);
  });
});

describe("compensateServiceRpc", () => {
  function deps(failingDelete?: string) {
    const calls: string[] = [];
    return {
      calls,
      deps: {
        deleteMirrorRow: vi.fn(async (table: string, id: string) => {
          calls.push(`mirror ${table} ${id}`);
          if (table === failingDelete) throw new Error("disk full");
        }),
        hardDeleteRow: vi.fn(async (table: string, id: string) => {
          calls.push(`hard ${table} ${id}`);
        }),
        discardPatientMadeFor: vi.fn(async (queued: RpcQueueEntry) => {
          calls.push(`patient made for ${queued.id}`);
        }),
        recordFailure: vi.fn((table: string, row: { id: string }) => {
          calls.push(`failure ${table} ${row.id}`);
        }),
      },
    };
  }
  const entry = (fn: string, args: Record<string, unknown>): RpcQueueEntry => ({ id: "q1", fn, args, enqueuedAt: "2025-01-01T00:00:00.000Z" });

  it.each([
    [
      "appointment with a seat",
      entry("create_service_appointment", { p_appointment_id: "a1", p_attendee_id: "at1" }),
      ["mirror gym_service_attendees at1", "mirror gym_service_appointments a1", "patient made for q1", "failure gym_service_appointments a1"],
    ],
    ["appointment without ids", entry("create_service_appointment", { p_appointment_id: "" }), ["patient made for q1", "failure gym_service_attendees q1"]],
    [
      "added seat",
      entry("add_service_attendee", { p_attendee_id: "at1" }),
      ["mirror gym_service_attendees at1", "patient made for q1", "failure gym_service_attendees at1"],
    ],
    ["added seat without id", entry("add_service_attendee", {}), ["patient made for q1", "failure gym_service_attendees q1"]],
    ["pack", entry("sell_service_pack", { p_pack_id: "k1" }), ["mirror gym_service_packs k1", "failure gym_service_packs k1"]],
    ["pack without id", entry("sell_service_pack", { p_pack_id: 7 }), ["failure gym_service_attendees q1"]],
    ["payment", entry("register_service_payment", { p_idempotency_key: "key1", p_attendee_id: "at1" }), ["hard gym_finances key1", "failure gym_finances key1"]],
    ["payment without key", entry("register_service_payment", {}), ["failure gym_service_attendees q1"]],
    ["attendance mark", entry("mark_service_attendance", { p_attendee_id: "at1" }), ["failure gym_service_attendees at1"]],
    ["appointment cancel", entry("cancel_service_appointment", { p_appointment_id: "a1" }), ["failure gym_service_appointments a1"]],
    ["cancel without ids", entry("cancel_service_attendance", {}), ["failure gym_service_appointments q1"]],
    ["a dues call", entry("register_dues_payment", { p_idempotency_key: "k" }), []],
  ])("%s", async (_label, queued, expected) => {
    const { calls, deps: d } = deps();
    await compensateServiceRpc(queued, { message: "SLOT_TAKEN" }, d);
    expect(calls).toEqual(expected);
  });

  it("a failed deletion does not stop the rest, and the failure is recorded with the error", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const { calls, deps: d } = deps("gym_service_attendees");
    const refusal = { message: "SLOT_TAKEN" };
    await compensateServiceRpc(entry("create_service_appointment", { p_appointment_id: "a1", p_attendee_id: "at1" }), refusal, d);
    expect(calls).toEqual([
      "mirror gym_service_attendees at1",
      "mirror gym_service_appointments a1",
      "patient made for q1",
      "failure gym_service_appointments a1",
    ]);
    expect(d.recordFailure).toHaveBeenCalledWith("gym_service_appointments", { id: "a1" }, refusal, { id: "q1", fn: "create_service_appointment" });
    expect(log).toHaveBeenCalledWith("[gym-sync] could not discard an optimistic service row:", expect.any(Error));
    log.mockRestore();
  });
});
