/** The dialog that creates a class (weekly series or one-off in the shown week) or edits a series. */
import { useState, type FormEvent } from "react";
import { Button, Input, Modal, Select, Textarea } from "../../components";
import { useGuardedSubmit } from "../../components/useGuardedSubmit";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { saveEdit } from "../../lib/forms/formChanges";
import { readWholeNumber } from "../../lib/wholeNumber";
import { classErrorText } from "./classErrorText";
import {
  CLASS_CAPACITY_RANGE,
  CLASS_DURATION_RANGE,
  CLASS_NAME_MAX_LENGTH,
  ClassFormError,
  GUEST_INSTRUCTOR_MAX_LENGTH,
  classTypes, type ClassTemplate, type ClassTemplateInput } from "./classModel";
import type { InstructorOption } from "./classReads";
import { instructorFromGuestName, instructorFromStaff } from "./instructorRules";
import { shortTime } from "./weekHeadings";

export interface SeriesFormValues {
  name: string;
  description: string;
  dayOfWeek: number;
  startTime: string;
  durationMin: string;
  instructorId: string;
  instructorName: string;
  location: string;
  maxCapacity: string;
  isActive: boolean;
  classType: string;
  repeats: boolean;
}

export function seriesFormValues(template: ClassTemplate | null): SeriesFormValues {
  if (!template) {
    return {
      name: "",
      description: "",
      dayOfWeek: 0,
      startTime: "09:00",
      durationMin: "60",
      instructorId: "",
      instructorName: "",
      location: "",
      maxCapacity: "",
      isActive: true,
      classType: "group",
      repeats: true,
    };
  }
  return {
    name: template.name,
    description: template.description ?? "",
    dayOfWeek: template.dayOfWeek,
    startTime: shortTime(template.startTime),
    durationMin: String(template.durationMin),
    instructorId: template.instructorId ?? "",
    instructorName: template.instructorName ?? "",
    location: template.location ?? "",
    maxCapacity: template.maxCapacity === null ? "" : String(template.maxCapacity),
    isActive: template.isActive,
    classType: template.classType,
    repeats: true,
  };
}

/** The store input of a form that `checkSeriesForm` accepted; empty texts become none. */
export function seriesInput(values: SeriesFormValues): ClassTemplateInput {
  const duration = readWholeNumber(values.durationMin, CLASS_DURATION_RANGE);
  const capacity = readWholeNumber(values.maxCapacity, CLASS_CAPACITY_RANGE, true);
  if (!duration.ok || duration.value === null || !capacity.ok) throw new ClassFormError("errors.generic");
  return {
    name: values.name.trim(),
    description: values.description.trim() === "" ? null : values.description,
    dayOfWeek: values.dayOfWeek,
    startTime: values.startTime,
    durationMin: duration.value,
    instructorId: values.instructorId === "" ? null : values.instructorId,
    instructorName: values.instructorName === "" ? null : values.instructorName,
    location: values.location.trim() === "" ? null : values.location.trim(),
    maxCapacity: capacity.value,
    isActive: values.isActive,
    classType: values.classType,
  };
}

/** A stored series as the form would save it, read as it is: an edit is judged against this. */
export function templateInput(template: ClassTemplate): ClassTemplateInput {
  return {
    name: template.name,
    description: template.description,
    dayOfWeek: template.dayOfWeek,
    startTime: shortTime(template.startTime),
    durationMin: template.durationMin,
    instructorId: template.instructorId,
    instructorName: template.instructorName,
    location: template.location,
    maxCapacity: template.maxCapacity,
    isActive: template.isActive,
    classType: template.classType,
  };
}

type FieldErrors = Partial<Record<"name" | "durationMin" | "maxCapacity", string>>;

/** The message key of each field that cannot be saved; the messages name the limits of `SERIES_LIMITS`. */
export function checkSeriesForm(values: SeriesFormValues): FieldErrors {
  const errors: FieldErrors = {};
  const name = values.name.trim();
  if (name === "") errors.name = "classes.template.nameRequired";
  else if (name.length > CLASS_NAME_MAX_LENGTH) errors.name = "classes.template.nameTooLong";
  if (!readWholeNumber(values.durationMin, CLASS_DURATION_RANGE).ok) errors.durationMin = "classes.template.invalidDuration";
  if (!readWholeNumber(values.maxCapacity, CLASS_CAPACITY_RANGE, true).ok) errors.maxCapacity = "classes.template.invalidCapacity";
  return errors;
}

/** The values the series form's messages name. */
export const SERIES_LIMITS = {
  nameMax: CLASS_NAME_MAX_LENGTH,
  durationMax: CLASS_DURATION_RANGE.max,
  capacityMax: CLASS_CAPACITY_RANGE.max,
};

export interface ClassSeriesModalProps {
  isOpen: boolean;
  /** The series edited, or null for a new class. */
  template: ClassTemplate | null;
  instructors: readonly InstructorOption[];
  onClose(): void;
  /** Saves a new class; a rejection keeps the dialog open with its message. */
  onSubmit(values: SeriesFormValues): Promise<void>;
  /** Saves an edit of `template`: only the fields the user changed, never called when none changed. */
  onSaveChanges?(changes: Partial<ClassTemplateInput>): Promise<void>;
}

export function ClassSeriesModal(props: ClassSeriesModalProps) {
  if (!props.isOpen) return null;
  // Each opening, and each other series, starts a fresh dialog from its values.
  return <ClassSeriesDialog key={props.template?.id ?? ""} {...props} />;
}

function ClassSeriesDialog({ template, instructors, onClose, onSubmit, onSaveChanges }: ClassSeriesModalProps) {
  const { t } = useAppTranslation();
  const [values, setValues] = useState<SeriesFormValues>(() => seriesFormValues(template));
  // The values an edit is judged against, as the dialog opened: another device's change pulled meanwhile stands.
  const [opened] = useState(() => (template ? templateInput(template) : null));
  const [fieldErrors, setFieldErrors] = useState<FieldErrors>({});
  const [formError, setFormError] = useState<string | null>(null);
  const { submitting: saving, submit: run } = useGuardedSubmit((error) =>
    setFormError(error instanceof ClassFormError ? t(error.messageKey) : classErrorText(error, t)),
  );
  const fieldError = (field: keyof FieldErrors) => (fieldErrors[field] ? t(fieldErrors[field], SERIES_LIMITS) : undefined);

  const change = (patch: Partial<SeriesFormValues>) => {
    setValues((current) => ({ ...current, ...patch }));
    setFieldErrors((current) => {
      const next = { ...current };
      for (const key of Object.keys(patch)) delete next[key as keyof FieldErrors];
      return next;
    });
  };

  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    const errors = checkSeriesForm(values);
    setFieldErrors(errors);
    if (Object.keys(errors).length > 0) return;
    setFormError(null);
    if (opened) saveEdit(opened, seriesInput(values), onSaveChanges, run, onClose);
    else run(() => onSubmit(values));
  };

  const dayOptions = [0, 1, 2, 3, 4, 5, 6].map((day) => ({ value: String(day), label: t(`classes.days.${day}`) }));
  const instructorOptions = [
    { value: "", label: t("classes.template.noInstructor") },
    ...instructors.map((option) => ({ value: option.profileId, label: option.label })),
  ];
  const typeOptions = classTypes.map((type) => ({ value: type, label: t(`classes.types.${type}`) }));

  return (
    <Modal
      isOpen
      onClose={() => !saving && onClose()}
      title={template ? t("classes.schedule.editSeriesTitle") : t("classes.schedule.newClass")}
      size="lg"
      footer={
        <>
          <Button variant="outline" disabled={saving} onClick={onClose}>
            {t("common.cancel")}
          </Button>
          <Button variant="primary" loading={saving} onClick={() => submit()}>
            {t("common.save")}
          </Button>
        </>
      }
    >
      <form className="flex flex-col gap-4" onSubmit={submit} noValidate>
        <Input
          label={t("classes.template.name")}
          value={values.name}
          autoFocus
          error={fieldError("name")}
          onChange={(event) => change({ name: event.target.value })}
        />
        <Textarea
          label={t("classes.template.description")}
          value={values.description}
          onChange={(event) => change({ description: event.target.value })}
        />
        <div className="grid gap-4 sm:grid-cols-2">
          <Select
            label={t("classes.template.dayOfWeek")}
            options={dayOptions}
            value={String(values.dayOfWeek)}
            onChange={(event) => change({ dayOfWeek: Number(event.target.value) })}
          />
          <Input
            label={t("classes.template.startTime")}
            type="time"
            value={values.startTime}
            onChange={(event) => change({ startTime: event.target.value })}
          />
          <Input
            label={t("classes.template.durationMin")}
            inputMode="numeric"
            value={values.durationMin}
            error={fieldError("durationMin")}
            onChange={(event) => change({ durationMin: event.target.value })}
          />
          <Input
            label={t("classes.template.maxCapacity")}
            inputMode="numeric"
            placeholder={t("classes.template.maxCapacityPlaceholder")}
            value={values.maxCapacity}
            error={fieldError("maxCapacity")}
            onChange={(event) => change({ maxCapacity: event.target.value })}
          />
          <Select
            label={t("classes.template.instructor")}
            options={instructorOptions}
            value={values.instructorId}
            onChange={(event) =>
              change(event.target.value === "" ? { instructorId: "" } : { instructorId: instructorFromStaff(event.target.value).instructorId ?? "", instructorName: "" })
            }
          />
          <Input
            label={t("classes.template.guestInstructor")}
            placeholder={t("classes.template.guestInstructorPlaceholder")}
            maxLength={GUEST_INSTRUCTOR_MAX_LENGTH}
            value={values.instructorName}
            onChange={(event) => {
              const guest = instructorFromGuestName(event.target.value.slice(0, GUEST_INSTRUCTOR_MAX_LENGTH));
              change({ instructorName: guest.instructorName ?? "", ...(guest.instructorName ? { instructorId: "" } : {}) });
            }}
          />
          <Select
            label={t("classes.template.classType")}
            options={typeOptions}
            value={values.classType}
            onChange={(event) => change({ classType: event.target.value })}
          />
          <Input label={t("classes.template.location")} value={values.location} onChange={(event) => change({ location: event.target.value })} />
        </div>
        {!template && (
          <label className="flex items-start gap-2 text-sm">
            <input type="checkbox" checked={values.repeats} onChange={(event) => change({ repeats: event.target.checked })} />
            <span>
              {t("classes.schedule.repeatWeekly")}
              <span className="block text-xs text-text-muted">{t("classes.schedule.repeatWeeklyHint")}</span>
            </span>
          </label>
        )}
        <label className="flex items-center gap-2 text-sm">
          <input type="checkbox" checked={values.isActive} onChange={(event) => change({ isActive: event.target.checked })} />
          {t("classes.template.isActive")}
        </label>
        {formError && (
          <p role="alert" className="text-sm text-danger-fg">
            {formError}
          </p>
        )}
        <button type="submit" hidden aria-hidden="true" tabIndex={-1} />
      </form>
    </Modal>
  );
}
