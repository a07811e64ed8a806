/** Patient list rows, patient validation and who counts as related to a patient. */
import { APPOINTMENT_PULL_DAYS } from "../../sync/pull/pullServices";
import { patientDisplayName } from "./agendaRules";
import { packBalance, packStatus, type PackStatus } from "./packRules";
import type { ServiceAppointment, ServiceAttendee, ServicePatient, ServicesSnapshot } from "./servicesModel";
import type { ValidationErrors } from "./validationErrors";

export type PatientKind = "member" | "external";

export interface PatientPackSummary {
  id: string;
  remaining: number;
  total: number;
  status: PackStatus;
  unpaid: boolean;
}

export interface PatientRow {
  patient: ServicePatient;
  name: string;
  kind: PatientKind;
  packs: PatientPackSummary[];
  activeSessionsLeft: number;
}

export type PatientField = "fullName" | "phone";
export const PATIENT_FIELDS: readonly PatientField[] = ["fullName", "phone"];

const NAME_MAX = 120;
const PHONE_MIN = 3;
const PHONE_MAX = 40;
const DAY_MS = 86_400_000;
const collator = new Intl.Collator(undefined, { sensitivity: "base" });

/** The patient's own phone, else the member profile's, else empty. */
export function patientPhone(patient: ServicePatient, snapshot: Pick<ServicesSnapshot, "profiles">): string {
  if (patient.phone) return patient.phone;
  if (!patient.profileId) return "";
  return snapshot.profiles.find((p) => p.id === patient.profileId)?.phone ?? "";
}

export function patientRows(snapshot: ServicesSnapshot, now: Date | number, search = ""): PatientRow[] {
  const q = search.trim().toLowerCase();
  const rows: PatientRow[] = [];
  for (const patient of snapshot.patients) {
    const name = patientDisplayName(patient, snapshot.profiles);
    if (q && !`${name} ${patientPhone(patient, snapshot)}`.toLowerCase().includes(q)) continue;
    const packs = snapshot.packs
      .filter((pack) => pack.patientId === patient.id)
      .sort((a, b) => +a.createdAt - +b.createdAt)
      .map((pack) => ({
        id: pack.id,
        ...packBalance(pack),
        status: packStatus(pack, now, snapshot.timezone),
        unpaid: pack.paidAt === null,
      }));
    rows.push({
      patient,
      name,
      kind: patient.profileId ? "member" : "external",
      packs,
      activeSessionsLeft: packs.filter((p) => p.status === "active").reduce((sum, p) => sum + p.remaining, 0),
    });
  }
  return rows.sort((a, b) => collator.compare(a.name, b.name));
}

export function validateExternalPatient(input: { fullName: string; phone: string }): ValidationErrors<PatientField> {
  const errors: ValidationErrors<PatientField> = {};
  const name = input.fullName.trim();
  if (!name) errors.fullName = "services.validation.nameRequired";
  else if (name.length > NAME_MAX) errors.fullName = "services.validation.nameTooLong";
  const phone = input.phone.trim();
  if (phone.length < PHONE_MIN || phone.length > PHONE_MAX) errors.phone = "services.validation.phoneRange";
  return errors;
}

/** Stored values that no longer meet the rules are accepted while left unchanged. */
export function validatePatientEdit(
  next: { fullName: string; phone: string },
  stored: { fullName: string; phone: string },
): ValidationErrors<PatientField> {
  const all = validateExternalPatient(next);
  const errors: ValidationErrors<PatientField> = {};
  if (all.fullName && (next.fullName !== stored.fullName || !next.fullName.trim())) errors.fullName = all.fullName;
  if (all.phone && next.phone !== stored.phone) errors.phone = all.phone;
  return errors;
}

export function isRelatedToPatient(input: {
  userId: string;
  patient: Pick<ServicePatient, "id" | "createdBy">;
  appointments: readonly Pick<ServiceAppointment, "id" | "practitionerId">[];
  attendees: readonly Pick<ServiceAttendee, "appointmentId" | "patientId">[];
}): boolean {
  if (input.patient.createdBy === input.userId) return true;
  const mine = new Set(input.appointments.filter((a) => a.practitionerId === input.userId).map((a) => a.id));
  return input.attendees.some((seat) => seat.patientId === input.patient.id && mine.has(seat.appointmentId));
}

/**
 * The device keeps appointments of the last pull window only, so a patient registered before that window may
 * have older sessions that are not listed.
 */
export function mayHaveOlderSessions(patient: Pick<ServicePatient, "createdAt">, now: Date | number): boolean {
  return +patient.createdAt < +now - APPOINTMENT_PULL_DAYS * DAY_MS;
}
