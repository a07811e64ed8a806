/** The classes screen's actions over the class store, with a saving flag and a generic error key. */
import { useCallback, useMemo, useState } from "react";
import type { UndoHandle } from "../../sync/push/undoWindow";
import type { ClassInstancePatch, ClassTemplateInput, WeekClassInstance } from "./classModel";
import { classStore, type EnsureWeekOptions } from "./classStore";

export interface ClassScheduler {
  instancesByDate: Map<string, WeekClassInstance[]>;
  saving: boolean;
  errorKey: string | null;
  createTemplate(gymId: string, input: ClassTemplateInput): Promise<void>;
  updateTemplate(templateId: string, patch: Partial<ClassTemplateInput>): Promise<void>;
  deleteTemplate(templateId: string): Promise<UndoHandle>;
  ensureWeekInstances(gymId: string, date: Date, options?: EnsureWeekOptions): Promise<void>;
  cancelInstance(instanceId: string): Promise<void>;
  editInstance(instanceId: string, patch: ClassInstancePatch): Promise<void>;
}

export function groupByDate(instances: readonly WeekClassInstance[]): Map<string, WeekClassInstance[]> {
  const byDate = new Map<string, WeekClassInstance[]>();
  for (const instance of instances) {
    const key = instance.date.slice(0, 10);
    const list = byDate.get(key) ?? [];
    list.push(instance);
    byDate.set(key, list);
  }
  for (const list of byDate.values()) list.sort((a, b) => (a.startTime < b.startTime ? -1 : a.startTime > b.startTime ? 1 : 0));
  return byDate;
}

export function useClassScheduler(weekInstances: readonly WeekClassInstance[]): ClassScheduler {
  const [saving, setSaving] = useState(false);
  const [errorKey, setErrorKey] = useState<string | null>(null);

  const wrap = useCallback(<A extends unknown[], R>(action: (...args: A) => Promise<R>) => {
    return async (...args: A): Promise<R> => {
      setSaving(true);
      setErrorKey(null);
      try {
        return await action(...args);
      } catch (error) {
        console.error("[useClassScheduler] action failed:", error);
        setErrorKey("errors.generic");
        throw error;
      } finally {
        setSaving(false);
      }
    };
  }, []);

  const actions = useMemo(() => {
    const store = () => classStore.getState();
    return {
      createTemplate: wrap((gymId: string, input: ClassTemplateInput) => store().createTemplate(gymId, input)),
      updateTemplate: wrap((id: string, patch: Partial<ClassTemplateInput>) => store().updateTemplate(id, patch)),
      deleteTemplate: wrap((id: string) => store().deleteTemplate(id)),
      ensureWeekInstances: wrap((gymId: string, date: Date, options?: EnsureWeekOptions) => store().ensureWeekInstances(gymId, date, options)),
      cancelInstance: wrap((id: string) => store().cancelInstance(id)),
      editInstance: wrap((id: string, patch: ClassInstancePatch) => store().updateInstance(id, patch)),
    };
  }, [wrap]);

  const instancesByDate = useMemo(() => groupByDate(weekInstances), [weekInstances]);
  return { instancesByDate, saving, errorKey, ...actions };
}
