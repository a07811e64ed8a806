/** The dialog that creates a class (weekly series or one-off in the shown week) or edits a series. */
import { useEffect, useState, type FormEvent } from "react";
import { Button, Input, Modal, Select, Textarea } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { classErrorText } from "./classErrorText";
import { ClassFormError, GUEST_INSTRUCTOR_MAX_LENGTH, classTypes, type ClassTemplate, type ClassTemplateInput } from "./classModel";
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

/** The store input of a checked form; empty texts become none. */
export function seriesInput(values: SeriesFormValues): ClassTemplateInput {
  const capacity = values.maxCapacity.trim() === "" ? null : Number(values.maxCapacity);
  return {
    name: values.name.trim(),
    description: values.description.trim() === "" ? null : values.description,
    dayOfWeek: values.dayOfWeek,
    startTime: values.startTime,
    durationMin: Number(values.durationMin),
    instructorId: values.instructorId === "" ? null : values.instructorId,
    instructorName: values.instructorName === "" ? null : values.instructorName,
    location: values.location.trim() === "" ? null : values.location.trim(),
    maxCapacity: capacity !== null && Number.isFinite(capacity) && capacity > 0 ? Math.floor(capacity) : null,
    isActive: values.isActive,
    classType: values.classType,
  };
}

type FieldErrors = Partial<Record<"name" | "durationMin", string>>;

export function checkSeriesForm(values: SeriesFormValues): FieldErrors {
  const errors: FieldErrors = {};
  if (values.name.trim() === "") errors.name = "classes.template.nameRequired";
  const duration = Number(values.durationMin);
  if (!Number.isFinite(duration) || duration <= 0) errors.durationMin = "classes.template.invalidDuration";
  return errors;
}

export interface ClassSeriesModalProps {
  isOpen: boolean;
  /** The series edited, or null for a new class. */
  template: ClassTemplate | null;
  instructors: readonly InstructorOption[];
  onClose(): void;
  /** Saves; a rejection keeps the dialog open with its message. */
  onSubmit(values: SeriesFormValues): Promise<void>;
}

export function ClassSeriesModal({ isOpen, template, instructors, onClose, onSubmit }: ClassSeriesModalProps) {
  const { t } = useAppTranslation();
  const [values, setValues] = useState<SeriesFormValues>(() => seriesFormValues(template));
  const [fieldErrors, setFieldErrors] = useState<FieldErrors>({});
  const [formError, setFormError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (!isOpen) return;
    setValues(seriesFormValues(template));
    setFieldErrors({});
    setFormError(null);
  }, [isOpen, template]);

  const change = (patch: Partial<SeriesFormValues>) => {
    setValues((current) => ({ ...current, ...patch }));
    setFieldErrors((current) => {
      const next = { ...current };
      for (const key of Object.keys(patch)) delete next[key as keyof FieldErrors];
      return next;
    });
  };

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    const errors = checkSeriesForm(values);
    setFieldErrors(errors);
    if (Object.keys(errors).length > 0) return;
    setSaving(true);
    setFormError(null);
    try {
      await onSubmit(values);
    } catch (error) {
      setFormError(error instanceof ClassFormError ? t(error.messageKey) : classErrorText(error, t));
    } finally {
      setSaving(false);
    }
  };

  const dayOptions = [0, 1, 2, 3, 4, 5, 6].map((day) => ({ value: String(day), label: t(`classes.days.${day}`) }));
  const instructorOptions = [
    { value: "", label: t("classes.template.noInstructor") },
    ...instructors.map((option) => ({ value: option.profileId, label: option.label })),
  ];
  const typeOptions = classTypes.map((type) => ({ value: type, label: t(`classes.types.${type}`) }));

  return (
    <Modal
      isOpen={isOpen}
      onClose={() => !saving && onClose()}
      title={template ? t("classes.schedule.editSeriesTitle") : t("classes.schedule.newClass")}
      size="lg"
      footer={
        <>
          <Button variant="outline" disabled={saving} onClick={onClose}>
            {t("common.cancel")}
          </Button>
          <Button variant="primary" loading={saving} onClick={() => void submit()}>
            {t("common.save")}
          </Button>
        </>
      }
    >
      <form className="flex flex-col gap-4" onSubmit={(event) => void submit(event)} noValidate>
        <Input
          label={t("classes.template.name")}
          value={values.name}
          autoFocus
          error={fieldErrors.name ? t(fieldErrors.name) : undefined}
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
            type="number"
            min={1}
            value={values.durationMin}
            error={fieldErrors.durationMin ? t(fieldErrors.durationMin) : undefined}
            onChange={(event) => change({ durationMin: event.target.value })}
          />
          <Input
            label={t("classes.template.maxCapacity")}
            type="number"
            min={1}
            placeholder={t("classes.template.maxCapacityPlaceholder")}
            value={values.maxCapacity}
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
