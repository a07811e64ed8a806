/** Mirror rows of the timetable tables as the class store holds them. */
import type { gymClassBookings, gymClassInstances, gymClassTemplates } from "../../lib/db";
import type { ClassBooking, ClassBookingStatus, ClassInstance, ClassInstanceStatus, ClassTemplate } from "./classModel";

export type TemplateRow = typeof gymClassTemplates.$inferSelect;
export type InstanceRow = typeof gymClassInstances.$inferSelect;
export type BookingRow = typeof gymClassBookings.$inferSelect;

function iso(value: Date | null | undefined): string {
  return value instanceof Date && !Number.isNaN(value.getTime()) ? value.toISOString() : "";
}

export function mapClassTemplate(row: TemplateRow): ClassTemplate {
  return {
    id: row.id,
    gymId: row.gymId,
    name: row.name,
    description: row.description ?? null,
    dayOfWeek: row.dayOfWeek,
    startTime: row.startTime,
    durationMin: row.durationMin,
    instructorId: row.instructorId ?? null,
    instructorName: row.instructorName ?? null,
    location: row.location ?? null,
    maxCapacity: row.maxCapacity ?? null,
    isActive: row.isActive,
    classType: row.classType,
    createdAt: iso(row.createdAt),
    updatedAt: iso(row.updatedAt),
  };
}

export function mapClassInstance(row: InstanceRow): ClassInstance {
  return {
    id: row.id,
    templateId: row.templateId ?? null,
    gymId: row.gymId,
    name: row.name,
    date: row.date,
    startTime: row.startTime,
    durationMin: row.durationMin,
    instructorId: row.instructorId ?? null,
    instructorName: row.instructorName ?? null,
    location: row.location ?? null,
    maxCapacity: row.maxCapacity ?? null,
    status: row.status as ClassInstanceStatus,
    notes: row.notes ?? null,
    createdAt: iso(row.createdAt),
    updatedAt: iso(row.updatedAt),
  };
}

export function mapClassBooking(row: BookingRow): ClassBooking {
  return {
    id: row.id,
    instanceId: row.instanceId,
    profileId: row.profileId,
    status: row.status as ClassBookingStatus,
    bookedAt: iso(row.bookedAt),
    cancelledAt: row.cancelledAt ? iso(row.cancelledAt) : null,
    createdAt: iso(row.createdAt),
    updatedAt: iso(row.updatedAt),
  };
}
