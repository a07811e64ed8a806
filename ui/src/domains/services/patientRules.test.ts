// Patient list rows, patient validation, who may see notes and manage consent, and when older sessions may be missing.
import { describe, expect, it } from "vitest";
import { canManageConsent, parseConsentReference, activeConsent, type PatientConsent } from "./patients/consentRules";
import { canAddNote, canSeeNotesSection, validateNote, visibleNotes, type PatientNote } from "./patients/noteRules";
import {
  isRelatedToPatient,
  mayHaveOlderSessions,
  patientRows,
  validateExternalPatient,
  validatePatientEdit,
} from "./patientRules";
import { appointment, emptySnapshot, pack, patient, seat } from "./snapshotFixture";

const NOW = new Date("2026-12-16T12:00:00Z");

describe("patientRows", () => {
  const member = { ...patient("p-member", null), profileId: "prof-1", fullName: null };
  const snapshot = emptySnapshot({
    patients: [
      { ...patient("p-ana", null), fullName: "Ana Pérez", phone: "+54 11 5555 1234" },
      { ...patient("p-mari", null), fullName: "Mariana", phone: "999" },
      { ...patient("p-bruno", null), fullName: "bruno", phone: "777" },
      member,
    ],
    profiles: [{ id: "prof-1", fullName: "Zoe Member", email: null, phone: null }],
    packs: [
      { ...pack("pk-used", "p-ana"), sessionsTotal: 2, sessionsUsed: 2, createdAt: new Date("2026-01-01") },
      { ...pack("pk-live", "p-ana"), sessionsTotal: 10, sessionsUsed: 3, paidAt: NOW, createdAt: new Date("2026-02-01") },
      { ...pack("pk-old", "p-ana"), sessionsTotal: 5, expiresOn: "2026-12-01", createdAt: new Date("2026-03-01") },
    ],
  });
  const names = (search?: string) => patientRows(snapshot, NOW, search).map((r) => r.name);

  it.each([
    ["", ["Ana Pérez", "bruno", "Mariana", "Zoe Member"]],
    ["  ANA ", ["Ana Pérez", "Mariana"]],
    ["1234", ["Ana Pérez"]],
    ["zoe", ["Zoe Member"]],
    ["nobody", []],
  ])("search %j finds %j in locale order", (search, expected) => {
    expect(names(search)).toEqual(expected);
  });

  it("summarises packs oldest first and counts only active sessions left", () => {
    const ana = patientRows(snapshot, NOW).find((r) => r.patient.id === "p-ana")!;
    expect(ana.kind).toBe("external");
    expect(ana.packs).toEqual([
      { id: "pk-used", remaining: 0, total: 2, status: "exhausted", unpaid: true },
      { id: "pk-live", remaining: 7, total: 10, status: "active", unpaid: false },
      { id: "pk-old", remaining: 5, total: 5, status: "expired", unpaid: true },
    ]);
    expect(ana.activeSessionsLeft).toBe(7);
    expect(patientRows(snapshot, NOW).find((r) => r.patient.id === "p-member")!.kind).toBe("member");
  });
});

describe("patient validation", () => {
  it.each([
    [{ fullName: "  ", phone: "123" }, { fullName: "services.validation.nameRequired" }],
    [{ fullName: "a".repeat(121), phone: "123" }, { fullName: "services.validation.nameTooLong" }],
    [{ fullName: ` ${"a".repeat(120)} `, phone: " 123 " }, {}],
    [{ fullName: "Ana", phone: "12" }, { phone: "services.validation.phoneRange" }],
    [{ fullName: "Ana", phone: "1".repeat(41) }, { phone: "services.validation.phoneRange" }],
  ])("validateExternalPatient(%j)", (input, expected) => {
    expect(validateExternalPatient(input)).toEqual(expected);
  });

  const stored = { fullName: "Ana", phone: "12" };
  it.each([
    ["keeps a stored short phone that is left unchanged", { fullName: "Ana B", phone: "12" }, {}],
    ["refuses a changed phone that is still too short", { fullName: "Ana", phone: "34" }, { phone: "services.validation.phoneRange" }],
    ["refuses a name blanked out", { fullName: " ", phone: "12" }, { fullName: "services.validation.nameRequired" }],
  ])("validatePatientEdit %s", (_label, next, expected) => {
    expect(validatePatientEdit(next, stored)).toEqual(expected);
  });

  it.each([
    ["  ", { body: "services.validation.noteRequired" }],
    [` ${"x".repeat(5000)} `, {}],
    ["x".repeat(5001), { body: "services.validation.noteTooLong" }],
  ])("validateNote of %#", (body, expected) => {
    expect(validateNote(body)).toEqual(expected);
  });
});

describe("relation and note visibility", () => {
  const snapshot = emptySnapshot({
    appointments: [appointment("a-mine", "prac-1"), appointment("a-other", "prac-2")],
    attendees: [seat("s-1", "a-mine", "p-seated", "cancelled"), seat("s-2", "a-other", "p-elsewhere")],
  });
  it.each([
    ["creator", patient("p-created", "prac-1"), true],
    ["practitioner of a seat of any status", patient("p-seated", null), true],
    ["seated only with a colleague", patient("p-elsewhere", null), false],
  ])("isRelatedToPatient: %s", (_label, p, expected) => {
    expect(isRelatedToPatient({ userId: "prac-1", patient: p, ...snapshot })).toBe(expected);
  });

  it.each([
    ["practitioner", false, 0, true, false],
    ["practitioner", true, 0, true, true],
    ["owner", false, 0, false, false],
    ["admin", false, 2, true, false],
    ["admin", true, 0, true, true],
    ["client", true, 3, false, false],
    [null, true, 3, false, false],
  ])("role %s related %s with %i notes: section %s, add %s", (role, related, loaded, section, add) => {
    expect(canSeeNotesSection(role, related, loaded)).toBe(section);
    expect(canAddNote(role, related)).toBe(add);
  });

  const at = (iso: string) => new Date(iso);
  const note = (id: string, authorId: string, extra: Partial<PatientNote> = {}): PatientNote => ({
    id,
    gymId: "gym-1",
    patientId: "p-1",
    authorId,
    body: id,
    createdAt: at("2026-12-01"),
    updatedAt: at("2026-12-01"),
    syncedAt: null,
    pendingSync: false,
    deletedAt: null,
    ...extra,
  });
  const consent = (id: string, extra: Partial<PatientConsent> = {}): PatientConsent => ({
    id,
    gymId: "gym-1",
    patientId: "p-1",
    recordedBy: "admin-1",
    recordedAt: at("2026-12-02"),
    formReference: null,
    revokedAt: null,
    revokedBy: null,
    createdAt: at("2026-12-02"),
    updatedAt: at("2026-12-02"),
    syncedAt: null,
    pendingSync: false,
    ...extra,
  });
  const notes = [
    note("mine-old", "prac-1"),
    note("mine-new", "prac-1", { createdAt: at("2026-12-05") }),
    note("colleague", "prac-2", { createdAt: at("2026-12-03") }),
    note("gone", "prac-1", { deletedAt: at("2026-12-04") }),
    note("other-patient", "prac-1", { patientId: "p-2" }),
    note("other-gym", "prac-1", { gymId: "gym-2" }),
  ];
  const revoked = consent("c-old", { revokedAt: at("2026-12-03") });
  it.each([
    ["without consent", [], ["mine-new", "mine-old"]],
    ["with an active consent", [revoked, consent("c-live")], ["mine-new", "colleague", "mine-old"]],
    ["after revocation", [revoked], ["mine-new", "mine-old"]],
    ["with a consent of another gym", [consent("c-away", { gymId: "gym-2" })], ["mine-new", "mine-old"]],
  ])("visibleNotes %s", (_label, consents, expected) => {
    const shown = visibleNotes(notes, { gymId: "gym-1", patientId: "p-1", viewerId: "prac-1", consents });
    expect(shown.map((n) => n.id)).toEqual(expected);
  });

  it("activeConsent picks the latest unrevoked consent of the patient", () => {
    const later = consent("c-later", { recordedAt: at("2026-12-10") });
    const otherPatient = consent("c-p2", { patientId: "p-2", recordedAt: at("2026-12-11") });
    expect(activeConsent([consent("c-1"), later, revoked, otherPatient], "p-1")?.id).toBe("c-later");
    expect(activeConsent([revoked], "p-1")).toBeNull();
  });
});

describe("consent rules", () => {
  it.each([
    ["", { ok: true, reference: null }],
    ["   ", { ok: true, reference: null }],
    [` ${"r".repeat(200)} `, { ok: true, reference: "r".repeat(200) }],
    ["r".repeat(201), { ok: false }],
  ])("parseConsentReference of %#", (text, expected) => {
    expect(parseConsentReference(text)).toEqual(expected);
  });

  it.each([
    [true, false, true],
    [false, true, true],
    [false, false, false],
  ])("canManageConsent admin %s canNote %s → %s", (isAdmin, canNote, expected) => {
    expect(canManageConsent({ isAdmin, canNote })).toBe(expected);
  });
});

describe("mayHaveOlderSessions", () => {
  it.each([
    ["2026-12-01T00:00:00Z", false],
    ["2026-10-01T00:00:00Z", true],
  ])("patient created %s → %s", (createdAt, expected) => {
    expect(mayHaveOlderSessions({ createdAt: new Date(createdAt) }, NOW)).toBe(expected);
  });
});
