/** A class has a staff instructor, a guest instructor, or none; never both. */
import { GUEST_INSTRUCTOR_MAX_LENGTH, type InstructorFields } from "./classModel";

export function instructorFromStaff(id: string): InstructorFields {
  return { instructorId: id, instructorName: null };
}

export function instructorFromGuestName(text: string): InstructorFields {
  return { instructorId: null, instructorName: text === "" ? null : text };
}

export function sameInstructor(a: InstructorFields, b: InstructorFields): boolean {
  return (a.instructorId ?? null) === (b.instructorId ?? null) && (a.instructorName ?? null) === (b.instructorName ?? null);
}

/** Keeps only the keys given; trims and cuts a guest name, and lets a staff instructor win over it. */
export function normalizeInstructor(fields: Partial<InstructorFields>): Partial<InstructorFields> {
  const out: Partial<InstructorFields> = {};
  if ("instructorId" in fields) out.instructorId = fields.instructorId ?? null;
  if ("instructorName" in fields) {
    const name = (fields.instructorName ?? "").trim().slice(0, GUEST_INSTRUCTOR_MAX_LENGTH);
    out.instructorName = name === "" ? null : name;
  }
  if (out.instructorId) out.instructorName = null;
  else if (out.instructorName) out.instructorId = null;
  return out;
}
