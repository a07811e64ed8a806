/** The small dialog that names a training day and picks its weekday. */
import { useState } from "react";
import { Button, ConfirmModal, Input, Modal, Select } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { weekdayLabel } from "../../lib/routines/routineDayLabel";
import { isValidRoutineDay, MONDAY_FIRST_WEEKDAYS } from "../../lib/routines/weekdays";
import type { BuilderDay } from "./builderDraft";

export interface DayDialogProps {
  mode: "closed" | "add" | "edit";
  prefill: BuilderDay;
  onSave(day: BuilderDay): void;
  onClose(): void;
}

const NO_WEEKDAY = "";

export function DayDialog(props: DayDialogProps) {
  // Each opening starts from its day: nothing typed for one day reaches the next.
  return props.mode === "closed" ? null : <OpenDayDialog {...props} />;
}

function OpenDayDialog({ mode, prefill, onSave, onClose }: DayDialogProps) {
  const { t } = useAppTranslation();
  const [name, setName] = useState(prefill.name);
  const [weekday, setWeekday] = useState<number | null>(prefill.weekday);
  const [askDiscard, setAskDiscard] = useState(false);

  const valid = isValidRoutineDay({ name, weekday });
  const changed = name !== prefill.name || weekday !== prefill.weekday;
  const save = () => {
    if (valid) onSave({ name: name.trim(), weekday });
  };
  const close = () => {
    if (changed) setAskDiscard(true);
    else onClose();
  };

  return (
    <>
      <Modal
        isOpen
        onClose={close}
        size="sm"
        title={t(mode === "edit" ? "routines.builder.editDayTitle" : "routines.builder.addDayTitle")}
        footer={
          <>
            <Button variant="outline" onClick={close}>
              {t("common.cancel")}
            </Button>
            <Button onClick={save} disabled={!valid}>
              {t("common.save")}
            </Button>
          </>
        }
      >
        <form
          className="flex flex-col gap-4"
          onSubmit={(event) => {
            event.preventDefault();
            save();
          }}
        >
          <Input
            label={t("routines.builder.dayName")}
            placeholder={t("routines.builder.dayNamePlaceholder")}
            value={name}
            autoFocus
            onChange={(event) => setName(event.target.value)}
          />
          <Select
            label={t("routines.builder.dayOfWeek")}
            value={weekday === null ? NO_WEEKDAY : String(weekday)}
            onChange={(event) => setWeekday(event.target.value === NO_WEEKDAY ? null : Number(event.target.value))}
            options={[
              { value: NO_WEEKDAY, label: t("routines.builder.noWeekday") },
              ...MONDAY_FIRST_WEEKDAYS.map((w) => ({ value: String(w), label: weekdayLabel(w, t) })),
            ]}
          />
          {!valid && <p className="text-sm text-text-secondary">{t("routines.builder.dayStepHint")}</p>}
          <button type="submit" hidden />
        </form>
      </Modal>
      <ConfirmModal
        isOpen={askDiscard}
        title={t("routines.leave.title")}
        message={t("routines.leave.dayMessage")}
        confirmLabel={t("routines.leave.confirm")}
        onConfirm={() => {
          setAskDiscard(false);
          onClose();
        }}
        onClose={() => setAskDiscard(false)}
      />
    </>
  );
}
