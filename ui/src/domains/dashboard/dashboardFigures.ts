/** The key figures the dashboard counts from the stores it reads. */
import type { WeekClassInstance } from "../classes/classModel";
import type { ClientRow } from "../members/memberStore";
import type { StaffMember } from "../staff/staffRoster";

/** Every loaded week's classes in one list, in date and start-time order. */
export function allLoadedClasses(instancesByWeek: Record<string, readonly WeekClassInstance[]>): WeekClassInstance[] {
  return Object.values(instancesByWeek)
    .flat()
    .sort((a, b) => {
      const left = `${a.date}${a.startTime}`;
      const right = `${b.date}${b.startTime}`;
      return left < right ? -1 : left > right ? 1 : 0;
    });
}

export function activeClientCount(rows: readonly ClientRow[]): number {
  return rows.filter((row) => row.membership.status === "active").length;
}

/** Classes dated on the day, whatever their status. */
export function classesOnDay(instances: readonly WeekClassInstance[], dayKey: string): number {
  return instances.filter((instance) => String(instance.date).slice(0, 10) === dayKey).length;
}

export function otherStaffCount(staff: readonly StaffMember[], userId: string | null | undefined): number {
  return staff.filter((member) => member.profile.id !== userId).length;
}

export function membersWithDuesCount(rows: readonly ClientRow[]): number {
  return rows.filter((row) => row.billing !== null).length;
}
