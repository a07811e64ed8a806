/** One exercise of the selected day: a summary row when closed, its name, video address, sets and notes when open. */
import { ChevronDown, ChevronRight, Plus, X } from "lucide-react";
import { Button, Input, Select, Textarea } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { exerciseSummary, MAX_REPS_LENGTH, SET_TYPES } from "../../lib/routines/exerciseSets";
import { useId } from "react";
import {
  appendedSet,
  REST_SECONDS_RANGE,
  setFormProblems,
  setFormsToSets,
  type ExerciseErrors,
  type ExerciseForm,
  type SetField,
  type SetForm,
} from "./builderForms";

export interface ExerciseCardProps {
  form: ExerciseForm;
  index: number;
  open: boolean;
  readOnly: boolean;
  canRemove: boolean;
  errors: ExerciseErrors | undefined;
  onToggle(): void;
  onChange(form: ExerciseForm, touched: "name" | "sets" | "video" | "other"): void;
  onRemove(): void;
}

const SET_COLUMNS = ["reps", "weight", "targetRpe", "restSeconds"] as const;
const COLUMN_LABEL: Record<(typeof SET_COLUMNS)[number], string> = {
  reps: "routines.builder.reps",
  weight: "routines.builder.setWeight",
  targetRpe: "routines.builder.rpe",
  restSeconds: "routines.builder.restSeconds",
};

const FIELD_ERROR: Record<SetField, string> = {
  reps: "routines.builder.setRepsInvalid",
  targetRpe: "routines.builder.setRpeInvalid",
  restSeconds: "routines.builder.setRestInvalid",
};

export function exerciseTitle(form: ExerciseForm, index: number, t: (key: string, options?: Record<string, unknown>) => string): string {
  const summary = exerciseSummary(setFormsToSets(form.sets));
  const parts = [form.name.trim() || t("routines.builder.exerciseN", { n: index + 1 })];
  if (summary.sets > 0 && summary.reps !== "") parts.push(`${summary.sets}×${summary.reps}`);
  if (summary.weight) parts.push(summary.weight);
  return parts.join(" · ");
}

export function ExerciseCard({ form, index, open, readOnly, canRemove, errors, onToggle, onChange, onRemove }: ExerciseCardProps) {
  const { t } = useAppTranslation();
  const title = exerciseTitle(form, index, t);
  const setErrorId = useId();
  const wrongField = errors?.setField;
  const setsError = errors?.sets
    ? [
        t("routines.builder.setsInvalid", { max: MAX_REPS_LENGTH, restMax: REST_SECONDS_RANGE.max }),
        wrongField && t(FIELD_ERROR[wrongField.field], { n: wrongField.set, max: MAX_REPS_LENGTH, restMax: REST_SECONDS_RANGE.max }),
      ]
        .filter(Boolean)
        .join(" ")
    : null;
  const errorText = errors?.name ? t("common.requiredField") : (setsError ?? (errors?.video ? t("routines.builder.youtubeUrlInvalid") : null));
  const removeButton =
    canRemove && !readOnly ? (
      <Button variant="dangerGhost" size="sm" onClick={onRemove}>
        {t("common.delete")}
      </Button>
    ) : null;

  const setSets = (sets: SetForm[]) => onChange({ ...form, sets }, "sets");
  const updateSet = (at: number, patch: Partial<SetForm>) => setSets(form.sets.map((s, i) => (i === at ? { ...s, ...patch } : s)));

  if (!open) {
    return (
      <div className="rounded-xl border border-border bg-surface p-3" data-testid="exercise-card">
        <div className="flex items-center gap-2">
          <button
            type="button"
            className="flex flex-1 items-center gap-2 text-left text-sm font-medium"
            aria-label={`${t("routines.builder.editExercise")}: ${title}`}
            aria-expanded={false}
            onClick={onToggle}
          >
            <ChevronRight className="h-4 w-4" aria-hidden />
            <span>{title}</span>
          </button>
          {removeButton}
        </div>
        {errorText && <p className="mt-1 text-sm text-danger-fg">{errorText}</p>}
      </div>
    );
  }

  return (
    <div className="flex flex-col gap-4 rounded-xl border border-primary/40 bg-surface p-4" data-testid="exercise-card">
      <div className="flex items-center gap-2">
        <button type="button" className="flex flex-1 items-center gap-2 text-left font-semibold" aria-expanded onClick={onToggle}>
          <ChevronDown className="h-4 w-4" aria-hidden />
          {t("routines.builder.exerciseN", { n: index + 1 })}
        </button>
        {removeButton}
      </div>
      <Input
        label={t("routines.builder.exerciseName")}
        placeholder={t("routines.builder.exerciseNamePlaceholder")}
        value={form.name}
        disabled={readOnly}
        error={errors?.name ? t("common.requiredField") : undefined}
        onChange={(event) => onChange({ ...form, name: event.target.value }, "name")}
      />
      <Input
        label={t("routines.builder.youtubeUrl")}
        placeholder="https://www.youtube.com/watch?v=…"
        type="url"
        value={form.youtubeUrl}
        disabled={readOnly}
        error={errors?.video ? t("routines.builder.youtubeUrlInvalid") : undefined}
        onChange={(event) => onChange({ ...form, youtubeUrl: event.target.value }, "video")}
      />
      <div className="overflow-x-auto">
        <table className="w-full text-sm">
          <thead>
            <tr className="text-left text-text-secondary">
              <th className="p-1">#</th>
              <th className="p-1">{t("routines.builder.setType")}</th>
              {SET_COLUMNS.map((column) => (
                <th key={column} className="p-1">
                  {t(COLUMN_LABEL[column])}
                </th>
              ))}
              <th />
            </tr>
          </thead>
          <tbody>
            {form.sets.map((set, at) => {
              const setLabel = t("routines.builder.setN", { n: at + 1 });
              const problems = setFormProblems(set);
              return (
                <tr key={set.id}>
                  <td className="p-1">{at + 1}</td>
                  <td className="min-w-[10.5rem] p-1">
                    <Select
                      aria-label={`${setLabel} · ${t("routines.builder.setType")}`}
                      value={set.setType}
                      disabled={readOnly}
                      onChange={(event) => updateSet(at, { setType: event.target.value as SetForm["setType"] })}
                      options={SET_TYPES.map((type) => ({ value: type, label: t(`routines.builder.setTypes.${type}`) }))}
                    />
                  </td>
                  {SET_COLUMNS.map((column) => {
                    const wrong = wrongField?.set === at + 1 && wrongField.field === column;
                    return (
                      <td key={column} className="p-1">
                        <Input
                          aria-label={`${setLabel} · ${t(COLUMN_LABEL[column])}`}
                          {...(wrong ? { "aria-describedby": setErrorId } : {})}
                          aria-invalid={errors?.sets && problems.includes(column as SetField) ? true : undefined}
                          value={set[column]}
                          disabled={readOnly}
                          inputMode={column === "targetRpe" || column === "restSeconds" ? "numeric" : undefined}
                          onChange={(event) => updateSet(at, { [column]: event.target.value })}
                        />
                      </td>
                    );
                  })}
                  <td className="p-1">
                    {form.sets.length > 1 && !readOnly && (
                      <button
                        type="button"
                        className="rounded p-1 text-text-secondary hover:text-danger-fg"
                        aria-label={t("routines.builder.removeSet", { n: at + 1 })}
                        onClick={() => setSets(form.sets.filter((_, i) => i !== at))}
                      >
                        <X className="h-4 w-4" aria-hidden />
                      </button>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      {setsError && (
        <p id={setErrorId} className="text-sm text-danger-fg">
          {setsError}
        </p>
      )}
      {!readOnly && (
        <div>
          <Button variant="outline" size="sm" icon={<Plus className="h-4 w-4" aria-hidden />} onClick={() => setSets([...form.sets, appendedSet(form.sets)])}>
            {t("routines.builder.addSet")}
          </Button>
        </div>
      )}
      <Textarea
        label={t("routines.builder.notes")}
        placeholder={t("routines.builder.notesPlaceholder")}
        value={form.notes}
        disabled={readOnly}
        onChange={(event) => onChange({ ...form, notes: event.target.value }, "other")}
      />
    </div>
  );
}
