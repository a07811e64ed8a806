/** The timetable's row shapes, statuses and the form error the class dialogs show. */

export const classTypes = ["group", "personal", "open"] as const;
export type ClassType = (typeof classTypes)[number];

export type ClassInstanceStatus = "scheduled" | "cancelled" | "completed";
export type ClassBookingStatus = "booked" | "attended" | "no_show" | "cancelled";
export type AttendanceMark = "attended" | "no_show";

/** The bookings that hold a seat in a class. */
export const seatedBookingStatuses: readonly ClassBookingStatus[] = ["booked", "attended"];

export const GUEST_INSTRUCTOR_MAX_LENGTH = 100;
/** Longer names no longer fit a day column of the week. */
export const CLASS_NAME_MAX_LENGTH = 100;
/** A class fits in one day. */
export const CLASS_DURATION_RANGE = { min: 1, max: 1440 } as const;
/** An empty capacity is unlimited; a given one holds at least one person. */
export const CLASS_CAPACITY_RANGE = { min: 1, max: 10_000 } as const;

export interface InstructorFields {
  instructorId: string | null;
  instructorName: string | null;
}

export interface ClassTemplate extends InstructorFields {
  id: string;
  gymId: string;
  name: string;
  description: string | null;
  /** 0 = Monday .. 6 = Sunday. */
  dayOfWeek: number;
  startTime: string;
  durationMin: number;
  location: string | null;
  maxCapacity: number | null;
  isActive: boolean;
  classType: string;
  createdAt: string;
  updatedAt: string;
}

export interface ClassInstance extends InstructorFields {
  id: string;
  templateId: string | null;
  gymId: string;
  name: string;
  date: string;
  startTime: string;
  durationMin: number;
  location: string | null;
  maxCapacity: number | null;
  status: ClassInstanceStatus;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface WeekClassInstance extends ClassInstance {
  bookedCount: number;
}

export interface ClassBooking {
  id: string;
  instanceId: string;
  profileId: string;
  status: ClassBookingStatus;
  bookedAt: string;
  cancelledAt: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface MemberBooking {
  booking: ClassBooking;
  instance: ClassInstance;
}

export interface ClassTemplateInput {
  name: string;
  description?: string | null;
  dayOfWeek: number;
  startTime: string;
  durationMin: number;
  instructorId?: string | null;
  instructorName?: string | null;
  location?: string | null;
  maxCapacity?: number | null;
  isActive: boolean;
  classType: string;
}

export interface ClassInstanceInput {
  templateId?: string | null;
  name: string;
  date: string;
  startTime: string;
  durationMin: number;
  instructorId?: string | null;
  instructorName?: string | null;
  location?: string | null;
  maxCapacity?: number | null;
  status: ClassInstanceStatus;
  notes?: string | null;
}

export type ClassInstancePatch = Partial<Omit<ClassInstanceInput, "templateId">>;

/** A refusal the class dialogs show as the text of `messageKey`. */
export class ClassFormError extends Error {
  readonly messageKey: string;
  constructor(messageKey: string) {
    super(messageKey);
    this.name = "ClassFormError";
    this.messageKey = messageKey;
  }
}

/** The backend answered a mark of attendance without changing the booking. */
export class AttendanceNotAppliedError extends Error {
  readonly messageKey = "classes.bookings.markNotApplied";
  constructor(readonly bookingId: string) {
    super("classes.bookings.markNotApplied");
    this.name = "AttendanceNotAppliedError";
  }
}

export const CLASS_WRITE_FORBIDDEN = "forbidden: gym class writes require owner/admin";
export const TEMPLATE_NOT_FOUND = "Template not found";
export const INSTANCE_NOT_FOUND = "Instance not found";
