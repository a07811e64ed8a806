/** The dialog of one class: its instructor, room and notes, and cancelling it or its series from it on. */
import { useState } from "react";
import { Button, ConfirmModal, Input, Modal, Select, Textarea } from "../../components";
import { useGuardedSubmit } from "../../components/useGuardedSubmit";
import { useRecordReset } from "../../components/useRecordReset";
import { changedFields, hasChanges } from "../../lib/forms/formChanges";
import { formatDateKey } from "../../lib/format";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { localeTag } from "../../i18n";
import { classErrorText } from "./classErrorText";
import { GUEST_INSTRUCTOR_MAX_LENGTH, type ClassInstancePatch, type WeekClassInstance } from "./classModel";
import type { InstructorOption } from "./classReads";
import { needsSeriesScopePrompt, saveClassThenSeries } from "./seriesRules";
import { ScopeDialog } from "./ScopeDialog";
import { shortTime } from "./weekHeadings";

export interface ClassInstanceModalProps {
  instance: WeekClassInstance | null;
  repeats: boolean;
  instructors: readonly InstructorOption[];
  onClose(): void;
  onEditSeries(templateId: string): void;
  saveClass(instanceId: string, patch: ClassInstancePatch): Promise<void>;
  updateSeries(templateId: string, patch: Pick<ClassInstancePatch, "instructorId" | "instructorName" | "location">): Promise<void>;
  cancelClass(instanceId: string): Promise<void>;
  cancelFollowing(templateId: string, fromIso: string): Promise<void>;
}

type Scope = "this" | "all";

function orNone(text: string): string | null {
  const trimmed = text.trim();
  return trimmed === "" ? null : trimmed;
}

/** The stored values the dialog shows: a reload that hands over equal values keeps the dialog as the user left it. */
export function classDialogIdentity(instance: WeekClassInstance): string {
  return JSON.stringify([
    instance.id,
    instance.templateId,
    instance.name,
    instance.date,
    instance.startTime,
    instance.durationMin,
    instance.maxCapacity,
    instance.status,
    instance.instructorId,
    instance.instructorName,
    instance.location,
    instance.notes,
  ]);
}

/** The fields the dialog edits, as a save would write them. */
export function classDialogValues(instance: WeekClassInstance): Pick<ClassInstancePatch, "instructorId" | "instructorName" | "location" | "notes"> {
  return { instructorId: instance.instructorId, instructorName: instance.instructorName, location: instance.location, notes: instance.notes };
}

export function ClassInstanceModal(props: ClassInstanceModalProps) {
  if (!props.instance) return null;
  // Another class starts a fresh dialog: nothing typed, asked or shown for one class reaches the next.
  return <ClassInstanceDialog key={props.instance.id} {...props} instance={props.instance} />;
}

function ClassInstanceDialog(props: ClassInstanceModalProps & { instance: WeekClassInstance }) {
  const { instance, repeats } = props;
  const { t, i18n } = useAppTranslation();
  const locale = localeTag(i18n.language);
  const [instructorId, setInstructorId] = useState(instance.instructorId ?? "");
  const [guest, setGuest] = useState(instance.instructorName ?? "");
  const [location, setLocation] = useState(instance.location ?? "");
  const [notes, setNotes] = useState(instance.notes ?? "");
  // The values a save is judged against, as the dialog opened: another device's change pulled meanwhile stands.
  const [opened, setOpened] = useState(() => classDialogValues(instance));
  const [error, setError] = useState<string | null>(null);
  const [asking, setAsking] = useState<"save" | "cancel" | null>(null);
  const { submitting: busy, submit } = useGuardedSubmit((failure) => {
    setAsking(null);
    setError(classErrorText(failure, t));
  });

  const typed = () => ({ instructorId: instructorId === "" ? null : instructorId, instructorName: orNone(guest), location: orNone(location), notes: orNone(notes) });

  // Another device changed the class while its dialog is open: the fields left alone show the stored values, the typed ones stay.
  useRecordReset(classDialogIdentity(instance), busy, () => {
    const stored = classDialogValues(instance);
    const touched = changedFields(opened, typed());
    const keep = <K extends keyof typeof stored>(...keys: K[]) => keys.some((key) => key in touched);
    if (!keep("instructorId", "instructorName")) {
      setInstructorId(stored.instructorId ?? "");
      setGuest(stored.instructorName ?? "");
    }
    if (!keep("location")) setLocation(stored.location ?? "");
    if (!keep("notes")) setNotes(stored.notes ?? "");
    setOpened({ ...stored, ...Object.fromEntries(Object.keys(touched).map((key) => [key, opened[key as keyof typeof opened]])) });
    setError(null);
    setAsking(null);
  });

  const cancelled = instance.status === "cancelled";

  const run = (work: () => Promise<void>) => {
    setError(null);
    submit(work, () => {
      setAsking(null);
      props.onClose();
    });
  };

  const { notes: _typedNotes, ...next } = typed();
  const changes = changedFields(opened, typed());

  const save = (scope: Scope) => {
    if (!hasChanges(changes)) {
      props.onClose();
      return;
    }
    const { notes: _notes, ...seriesChanges } = changes;
    run(() =>
      saveClassThenSeries({
        saveClass: () => props.saveClass(instance.id, changes),
        updateSeries: async () => {
          if (scope === "all" && repeats && instance.templateId && hasChanges(seriesChanges)) {
            await props.updateSeries(instance.templateId, seriesChanges);
          }
        },
      }),
    );
  };

  const cancel = (scope: Scope) =>
    run(() =>
      scope === "all" && repeats && instance.templateId
        ? props.cancelFollowing(instance.templateId, instance.date)
        : props.cancelClass(instance.id),
    );

  const onSave = () => {
    if (needsSeriesScopePrompt({ repeats, current: opened, next })) setAsking("save");
    else save("this");
  };

  const confirmText =
    instance.bookedCount > 0 ? t("classes.instance.cancelConfirmBooked", { count: instance.bookedCount }) : t("classes.instance.cancelConfirmNoBookings");
  const instructorOptions = [
    { value: "", label: t("classes.template.noInstructor") },
    ...props.instructors.map((option) => ({ value: option.profileId, label: option.label })),
  ];

  return (
    <>
      <Modal
        isOpen={asking === null}
        onClose={() => !busy && props.onClose()}
        title={t("classes.instance.title", { name: instance.name })}
        footer={
          <div className="flex w-full items-center gap-2">
            <Button variant="danger" disabled={busy || cancelled} onClick={() => setAsking("cancel")}>
              {t("classes.instance.cancelCta")}
            </Button>
            <span className="flex-1" />
            <Button variant="outline" disabled={busy} onClick={props.onClose}>
              {t("common.cancel")}
            </Button>
            <Button variant="primary" disabled={cancelled} loading={busy} onClick={onSave}>
              {t("common.save")}
            </Button>
          </div>
        }
      >
        <div className="flex flex-col gap-4">
          <dl className="grid grid-cols-[auto_1fr] gap-x-2 gap-y-1 rounded-lg bg-surface-muted p-3 text-sm">
            <dt className="text-text-muted">{t("classes.instance.date")}:</dt>
            <dd>{formatDateKey(instance.date, locale)}</dd>
            <dt className="text-text-muted">{t("classes.instance.time")}:</dt>
            <dd>
              {shortTime(instance.startTime)} · {instance.durationMin} {t("classes.instance.minAbbrev")}
            </dd>
            <dt className="text-text-muted">{t("classes.instance.status")}:</dt>
            <dd>{t(`classes.instanceStatus.${instance.status}`)}</dd>
            {instance.maxCapacity !== null && (
              <>
                <dt className="text-text-muted">{t("classes.template.maxCapacity")}:</dt>
                <dd>{instance.maxCapacity}</dd>
              </>
            )}
          </dl>
          <Select
            label={t("classes.template.instructor")}
            options={instructorOptions}
            value={instructorId}
            onChange={(event) => {
              setInstructorId(event.target.value);
              if (event.target.value !== "") setGuest("");
            }}
          />
          <Input
            label={t("classes.template.guestInstructor")}
            placeholder={t("classes.template.guestInstructorPlaceholder")}
            maxLength={GUEST_INSTRUCTOR_MAX_LENGTH}
            value={guest}
            onChange={(event) => {
              const text = event.target.value.slice(0, GUEST_INSTRUCTOR_MAX_LENGTH);
              setGuest(text);
              if (text !== "") setInstructorId("");
            }}
          />
          <Input label={t("classes.template.location")} value={location} onChange={(event) => setLocation(event.target.value)} />
          <Textarea label={t("classes.instance.notes")} value={notes} onChange={(event) => setNotes(event.target.value)} />
          {repeats && (
            <div className="flex items-center justify-between gap-2 text-sm">
              <span>{t("classes.schedule.repeatsWeekly")}</span>
              <Button
                variant="outline"
                size="sm"
                disabled={busy || cancelled}
                onClick={() => instance.templateId && props.onEditSeries(instance.templateId)}
              >
                {t("classes.schedule.editSeries")}
              </Button>
            </div>
          )}
          {error && (
            <p role="alert" className="text-sm text-danger-fg">
              {error}
            </p>
          )}
        </div>
      </Modal>
      <ScopeDialog
        isOpen={asking === "save"}
        title={t("classes.schedule.scopeEditTitle")}
        message={t("classes.schedule.scopeEditMessage")}
        thisLabel={t("classes.schedule.scopeThis")}
        allLabel={t("classes.schedule.scopeAll")}
        busy={busy}
        onThis={() => save("this")}
        onAll={() => save("all")}
        onClose={() => setAsking(null)}
      />
      {repeats ? (
        <ScopeDialog
          isOpen={asking === "cancel"}
          destructive
          title={t("classes.schedule.cancelScopeTitle")}
          message={`${confirmText} ${t("classes.schedule.cancelScopeMessage")}`}
          thisLabel={t("classes.schedule.cancelThis")}
          allLabel={t("classes.schedule.cancelFollowing")}
          busy={busy}
          onThis={() => cancel("this")}
          onAll={() => cancel("all")}
          onClose={() => setAsking(null)}
        />
      ) : (
        <ConfirmModal
          isOpen={asking === "cancel"}
          destructive
          title={t("classes.instance.cancelConfirmTitle")}
          message={confirmText}
          confirmLabel={t("classes.instance.cancelCta")}
          cancelLabel={t("classes.instance.keepCta")}
          loading={busy}
          onConfirm={() => cancel("this")}
          onClose={() => setAsking(null)}
        />
      )}
    </>
  );
}
