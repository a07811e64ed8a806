import { labelRoutineDay, ROUTINE_WEEKDAY_KEYS, type StoredRoutineDay } from "./weekdays";

export type Translate = (key: string, options?: Record<string, unknown>) => string;

export function weekdayLabel(weekday: number, t: Translate): string {
  return t(`days.${ROUTINE_WEEKDAY_KEYS[weekday]}`);
}

export function routineDayTitle(day: StoredRoutineDay, t: Translate, index: number): string {
  return labelRoutineDay(
    day,
    (weekday) => weekdayLabel(weekday, t),
    t("routines.builder.dayNumber", { n: index + 1 }),
  );
}
