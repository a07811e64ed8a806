/** The builder's draft state: the routine being edited, its starting point, and the one save that may run at a time. */
import { useCallback, useRef, useState } from "react";
import { newExerciseForm, type ExerciseForm } from "./builderForms";
import { sameBuilderContent, type BuilderDay, type BuilderState } from "./builderDraft";

export interface RoutineDraftState {
  draft: BuilderState | null;
  saving: boolean;
  /** The message of the last failed save. */
  saveError: string | null;
  dirty: boolean;
  begin(start: BuilderState): void;
  setName(name: string): void;
  setClient(clientId: string | null): void;
  setTemplate(isTemplate: boolean): void;
  addDay(day: BuilderDay): void;
  updateDay(index: number, day: BuilderDay): void;
  removeDay(index: number): void;
  addExercise(dayIndex: number): void;
  updateExercise(dayIndex: number, index: number, form: ExerciseForm): void;
  removeExercise(dayIndex: number, index: number): void;
  /**
   * Runs the handler on the draft and the state it started from, unless a save is running (then false);
   * on success the saved routine becomes the starting point. A failure is kept as `saveError` and passed on.
   */
  save(handler: (draft: BuilderState, start: BuilderState) => Promise<void>): Promise<boolean>;
}

export function useRoutineDraft(): RoutineDraftState {
  const [draft, setDraft] = useState<BuilderState | null>(null);
  const [start, setStart] = useState<BuilderState | null>(null);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const running = useRef(false);

  const edit = useCallback((change: (d: BuilderState) => BuilderState) => setDraft((d) => (d ? change(d) : d)), []);
  const editForms = (dayIndex: number, change: (forms: ExerciseForm[]) => ExerciseForm[]) =>
    edit((d) => ({ ...d, forms: d.forms.map((forms, i) => (i === dayIndex ? change(forms) : forms)) }));

  return {
    draft,
    saving,
    saveError,
    dirty: draft !== null && start !== null && !sameBuilderContent(draft, start),
    begin(next) {
      setDraft(next);
      setStart(next);
      setSaveError(null);
    },
    setName: (name) => edit((d) => ({ ...d, name })),
    setClient: (clientId) => edit((d) => ({ ...d, clientId })),
    setTemplate: (isTemplate) => edit((d) => (isTemplate ? { ...d, isTemplate, clientId: null } : { ...d, isTemplate })),
    addDay: (day) => edit((d) => ({ ...d, days: [...d.days, day], forms: [...d.forms, [newExerciseForm()]] })),
    updateDay: (index, day) => edit((d) => ({ ...d, days: d.days.map((old, i) => (i === index ? { ...day, id: old.id } : old)) })),
    removeDay: (index) => edit((d) => ({ ...d, days: d.days.filter((_, i) => i !== index), forms: d.forms.filter((_, i) => i !== index) })),
    addExercise: (dayIndex) => editForms(dayIndex, (forms) => [...forms, newExerciseForm()]),
    updateExercise: (dayIndex, index, form) => editForms(dayIndex, (forms) => forms.map((f, i) => (i === index ? form : f))),
    removeExercise: (dayIndex, index) => editForms(dayIndex, (forms) => forms.filter((_, i) => i !== index)),
    async save(handler) {
      if (running.current || !draft) return false;
      running.current = true;
      setSaving(true);
      setSaveError(null);
      try {
        await handler(draft, start ?? draft);
        setStart(draft);
        return true;
      } catch (error) {
        setSaveError(error instanceof Error ? error.message : "Unknown error");
        throw error;
      } finally {
        running.current = false;
        setSaving(false);
      }
    },
  };
}
