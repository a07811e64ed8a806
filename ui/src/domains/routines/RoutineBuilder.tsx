/** The screen on which a routine or template is built or edited, day by day and exercise by exercise. */
import { useEffect, useState } from "react";
import { useParams, useSearchParams } from "react-router";
import { ArrowLeft, Plus, X } from "lucide-react";
import { Button, Card, Input, PageSpinner, Select } from "../../components";
import { toUserMessage } from "../../errors";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { routineDayTitle } from "../../lib/routines/routineDayLabel";
import { isValidRoutineDay, nextDefaultWeekday } from "../../lib/routines/weekdays";
import { useAuthStore } from "../../session/authStore";
import { useGymStore, useIsGymAdmin } from "../../session/gym/gymStore";
import { builderStateFromRoutine, draftFromBuilder, newBuilderState, routineEditOf, type BuilderDay } from "./builderDraft";
import { exerciseFormErrors, type ExerciseErrors, type ExerciseForm } from "./builderForms";
import { DayDialog } from "./DayDialog";
import { ExerciseCard } from "./ExerciseCard";
import { routineStore } from "./routineStore";
import { useGymPeople } from "./useGymPeople";
import { useLeaveGuard } from "./useLeaveGuard";
import { useRoutineDraft } from "./useRoutineDraft";

type ErrorKey = `${number}:${number}`;

function errorKey(day: number, exercise: number): ErrorKey {
  return `${day}:${exercise}`;
}

export default function RoutineBuilder() {
  const profile = useAuthStore((state) => state.profile);
  const gym = useGymStore((state) => state.gym);
  if (!profile || !gym) return null;
  return <RoutineBuilderScreen profileId={profile.id} gymId={gym.id} />;
}

function RoutineBuilderScreen({ profileId, gymId }: { profileId: string; gymId: string }) {
  const { t } = useAppTranslation();
  const { id } = useParams();
  const [search] = useSearchParams();
  const mode = search.get("mode");
  const isAdmin = useIsGymAdmin();
  const members = useGymPeople(gymId, "members");

  const routine = useRoutineDraft();
  const state = routine.draft;
  const [loadError, setLoadError] = useState<string | null>(null);
  const [selectedDay, setSelectedDay] = useState(0);
  const [openExercise, setOpenExercise] = useState<number | null>(null);
  const [formError, setFormError] = useState<string | null>(null);
  const [nameError, setNameError] = useState(false);
  const [exerciseErrors, setExerciseErrors] = useState<Partial<Record<ErrorKey, ExerciseErrors>>>({});
  const [dayDialog, setDayDialog] = useState<"closed" | "add" | "edit">("closed");

  useEffect(() => {
    let current = true;
    const begin = (next: Parameters<typeof routine.begin>[0], openFirst: boolean) => {
      routine.begin(next);
      setSelectedDay(0);
      setOpenExercise(openFirst ? 0 : null);
      setFormError(null);
      setNameError(false);
      setExerciseErrors({});
      setLoadError(null);
    };
    if (id) {
      routineStore
        .getState()
        .loadRoutineDetail(id)
        .then(
          (stored) => {
            if (current) begin(builderStateFromRoutine(stored), false);
          },
          (error: unknown) => {
            if (current) setLoadError(toUserMessage(error));
          },
        );
    } else {
      begin(newBuilderState({ trainerId: profileId, gymId, isTemplate: mode === "template", createdAsGymAdmin: isAdmin }), true);
    }
    return () => {
      current = false;
    };
    // The starting draft is built once per route, profile and gym.
  }, [id, mode, profileId, gymId]);

  const guard = useLeaveGuard(routine.dirty && !routine.saving);
  const leave = () => guard.requestLeave(() => guard.go("/routines"));

  if (loadError) {
    return (
      <div className="flex flex-col gap-4">
        <div>
          <Button variant="ghost" size="sm" icon={<ArrowLeft className="h-4 w-4" aria-hidden />} onClick={() => guard.go("/routines")}>
            {t("common.back")}
          </Button>
        </div>
        <p className="text-danger-fg" role="alert">
          {loadError}
        </p>
      </div>
    );
  }
  if (!state || (id !== undefined && state.id !== id)) return <PageSpinner />;

  const editing = id !== undefined;
  const readOnly = editing && !(isAdmin || state.trainerId === profileId);
  const dayForms = state.forms[selectedDay] ?? [];
  const selected = state.days[selectedDay];

  const clearExerciseErrors = () => setExerciseErrors({});

  const saveDay = (day: BuilderDay) => {
    if (dayDialog === "add") {
      const at = state.days.length;
      routine.addDay(day);
      setSelectedDay(at);
      setOpenExercise(0);
      clearExerciseErrors();
    } else {
      routine.updateDay(selectedDay, day);
    }
    setDayDialog("closed");
  };

  const removeDay = (at: number) => {
    if (state.days.length <= 1) {
      setFormError(t("routines.builder.minOneDay"));
      return;
    }
    setFormError(null);
    clearExerciseErrors();
    setOpenExercise(null);
    routine.removeDay(at);
    const remaining = state.days.length - 1;
    if (selectedDay >= remaining) setSelectedDay(remaining - 1);
  };

  const removeExercise = (at: number) => {
    if (dayForms.length <= 1) {
      setFormError(t("routines.builder.minOneExercise"));
      return;
    }
    setFormError(null);
    clearExerciseErrors();
    routine.removeExercise(selectedDay, at);
    setOpenExercise((open) => (open === null || open === at ? null : open > at ? open - 1 : open));
  };

  const changeExercise = (at: number, form: ExerciseForm, touched: "name" | "sets" | "video" | "other") => {
    routine.updateExercise(selectedDay, at, form);
    const key = errorKey(selectedDay, at);
    const errors = exerciseErrors[key];
    if (!errors) return;
    const next = { ...errors };
    if (touched === "name") delete next.name;
    if (touched === "sets") {
      delete next.sets;
      delete next.setField;
    }
    if (touched === "video") delete next.video;
    setExerciseErrors({ ...exerciseErrors, [key]: Object.keys(next).length > 0 ? next : undefined });
  };

  const validate = (): boolean => {
    setFormError(null);
    const missingName = state.name.trim() === "";
    setNameError(missingName);
    const errors: Partial<Record<ErrorKey, ExerciseErrors>> = {};
    let first: [number, number] | null = null;
    state.forms.forEach((forms, day) =>
      forms.forEach((form, exercise) => {
        const found = exerciseFormErrors(form);
        if (!found) return;
        errors[errorKey(day, exercise)] = found;
        first ??= [day, exercise];
      }),
    );
    setExerciseErrors(errors);
    const badDay = state.days.findIndex((day) => !isValidRoutineDay(day));
    if (badDay >= 0) {
      setFormError(t("routines.builder.dayNeedsNameOrWeekday"));
      setSelectedDay(badDay);
      return false;
    }
    if (first) {
      setSelectedDay(first[0]);
      setOpenExercise(first[1]);
    }
    return !missingName && first === null;
  };

  const save = async () => {
    if (routine.saving || readOnly) return;
    if (!validate()) return;
    try {
      const saved = await routine.save(async (current, opened) => {
        const draft = draftFromBuilder(current);
        if (editing) {
          // Only what the user changed since the builder opened: another device's change pulled meanwhile stands.
          const edit = routineEditOf(draftFromBuilder(opened), draft);
          if (edit) await routineStore.getState().saveRoutineEdit(id, edit);
        } else {
          await routineStore.getState().createRoutine({ ...draft, trainerId: profileId, gymId, createdAsGymAdmin: isAdmin });
        }
      });
      if (!saved) return;
      guard.release();
      guard.go("/routines");
    } catch (error) {
      setFormError(toUserMessage(error));
    }
  };

  const dayPrefill: BuilderDay =
    dayDialog === "edit" && selected
      ? selected
      : { name: "", weekday: nextDefaultWeekday(state.days[state.days.length - 1]?.weekday ?? null) };

  return (
    <div className="flex flex-col gap-6 pb-24">
      <div>
        <Button variant="ghost" size="sm" icon={<ArrowLeft className="h-4 w-4" aria-hidden />} onClick={leave}>
          {t("common.back")}
        </Button>
      </div>
      <header>
        <h1 className="text-2xl font-semibold">{t(editing ? "routines.builder.editTitle" : "routines.builder.createTitle")}</h1>
        <p className="text-sm text-text-secondary">{t("routines.builder.subtitle")}</p>
      </header>

      <Card>
        <div className="flex flex-col gap-4">
          <Input
            label={t("routines.builder.name")}
            placeholder={t("routines.builder.namePlaceholder")}
            value={state.name}
            disabled={readOnly}
            error={nameError ? t("routines.builder.nameRequired") : undefined}
            onChange={(event) => {
              setNameError(false);
              routine.setName(event.target.value);
            }}
          />
          <Select
            label={t("routines.builder.isTemplate")}
            value={state.isTemplate ? "template" : "personal"}
            disabled={readOnly}
            onChange={(event) => routine.setTemplate(event.target.value === "template")}
            options={[
              { value: "template", label: t("routines.builder.template") },
              { value: "personal", label: t("routines.builder.personal") },
            ]}
          />
          {!state.isTemplate && (
            <Select
              label={t("routines.builder.assignTo")}
              value={state.clientId ?? ""}
              disabled={readOnly}
              onChange={(event) => routine.setClient(event.target.value === "" ? null : event.target.value)}
              options={[
                { value: "", label: t("routines.builder.backlog") },
                ...members.map((m) => ({ value: m.id, label: m.name })),
                // A member no longer listed keeps their routine until someone else is chosen.
                ...(state.clientId && !members.some((m) => m.id === state.clientId) ? [{ value: state.clientId, label: state.clientId }] : []),
              ]}
            />
          )}
        </div>
      </Card>

      <Card
        header={
          <div className="flex items-center justify-between">
            <h2 className="text-base font-semibold">{t("routines.builder.days")}</h2>
            {!readOnly && (
              <Button variant="outline" size="sm" icon={<Plus className="h-4 w-4" aria-hidden />} onClick={() => setDayDialog("add")}>
                {t("routines.builder.addDay")}
              </Button>
            )}
          </div>
        }
      >
        <div className="flex flex-wrap gap-2" role="tablist">
          {state.days.map((day, at) => (
            <div key={at} className={`flex items-center rounded-lg border ${at === selectedDay ? "border-primary bg-primary/10" : "border-border"}`}>
              <button
                type="button"
                role="tab"
                aria-selected={at === selectedDay}
                className="px-3 py-1.5 text-sm"
                onClick={() => {
                  setSelectedDay(at);
                  setOpenExercise(null);
                }}
              >
                {routineDayTitle({ dayName: day.name, weekday: day.weekday }, t, at)}
              </button>
              {state.days.length > 1 && !readOnly && (
                <span
                  role="button"
                  tabIndex={0}
                  aria-label={t("routines.builder.removeDay")}
                  className="cursor-pointer px-2 text-text-secondary hover:text-danger-fg"
                  onClick={() => removeDay(at)}
                  onKeyDown={(event) => {
                    if (event.key === "Enter" || event.key === " ") {
                      event.preventDefault();
                      removeDay(at);
                    }
                  }}
                >
                  <X className="h-3.5 w-3.5" aria-hidden />
                </span>
              )}
            </div>
          ))}
        </div>
        {selected && (
          <div className="mt-4 flex items-center justify-between">
            <h3 className="font-semibold">{routineDayTitle({ dayName: selected.name, weekday: selected.weekday }, t, selectedDay)}</h3>
            {!readOnly && (
              <Button variant="ghost" size="sm" onClick={() => setDayDialog("edit")}>
                {t("routines.builder.editDay")}
              </Button>
            )}
          </div>
        )}
      </Card>

      <div className="flex flex-col gap-3">
        {dayForms.map((form, at) => (
          <ExerciseCard
            key={`${selectedDay}:${at}`}
            form={form}
            index={at}
            open={openExercise === at}
            readOnly={readOnly}
            canRemove={dayForms.length > 1}
            errors={exerciseErrors[errorKey(selectedDay, at)]}
            onToggle={() => setOpenExercise((open) => (open === at ? null : at))}
            onChange={(next, touched) => changeExercise(at, next, touched)}
            onRemove={() => removeExercise(at)}
          />
        ))}
        {!readOnly && (
          <div>
            <Button
              variant="outline"
              icon={<Plus className="h-4 w-4" aria-hidden />}
              onClick={() => {
                routine.addExercise(selectedDay);
                setOpenExercise(dayForms.length);
                clearExerciseErrors();
              }}
            >
              {t("routines.builder.addExercise")}
            </Button>
          </div>
        )}
      </div>

      {readOnly && <p className="text-sm text-text-secondary">{t("routines.builder.readOnlyAuthor")}</p>}

      {/* Reaches over the page's padding to the window's edge, so nothing scrolls by beneath or beside it. */}
      <div data-save-bar className="sticky -bottom-8 z-10 -mx-8 -mb-8 flex flex-col gap-2 border-t border-border bg-background px-8 py-3">
        {formError && (
          <p className="text-sm text-danger-fg" role="alert">
            {formError}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={leave}>
            {t("common.cancel")}
          </Button>
          <Button onClick={() => void save()} loading={routine.saving} disabled={readOnly}>
            {t(editing ? "routines.builder.saveEdit" : "routines.builder.save")}
          </Button>
        </div>
      </div>

      <DayDialog mode={dayDialog} prefill={dayPrefill} onSave={saveDay} onClose={() => setDayDialog("closed")} />
      {guard.dialog}
    </div>
  );
}
