/** The read view of one routine: its facts, and each day with its exercises and their sets. */
import { useEffect, useMemo, useRef, useState } from "react";
import { useAfterEachSync } from "../../components/useAfterEachSync";
import { useNavigate, useParams } from "react-router";
import { ArrowLeft, ExternalLink } from "lucide-react";
import { Button, Card, Skeleton } from "../../components";
import { toUserMessage } from "../../errors";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { routineDayTitle, type Translate } from "../../lib/routines/routineDayLabel";
import { exerciseSummary, type ExerciseSet } from "../../lib/routines/exerciseSets";
import { openExternal } from "../../lib/links";
import { useAuthStore } from "../../session/authStore";
import { useGymStore, useIsGymAdmin } from "../../session/gym/gymStore";
import { AssignTemplateModal } from "./AssignTemplateModal";
import { RoutineBadge, RoutineFacts } from "./RoutineCard";
import type { Exercise, RoutineWithDays } from "./routineModel";
import { routineStore } from "./routineStore";
import { nameLookup, useGymPeople } from "./useGymPeople";
import { safeVideoUrl } from "./videoLink";

const LOG = "[RoutineDetail]";

export function setLine(set: ExerciseSet, t: Translate): string {
  const parts = [t("routines.detail.setN", { n: set.setNumber })];
  if (set.setType !== "working") parts.push(t(`routines.builder.setTypes.${set.setType}`));
  parts.push(set.weight ? `${set.reps} × ${set.weight}` : set.reps);
  if (set.targetRpe !== null) parts.push(t("routines.detail.rpe", { rpe: set.targetRpe }));
  if (set.restSeconds) parts.push(t("routines.detail.rest", { seconds: set.restSeconds }));
  return parts.join(" · ");
}

export function exerciseLine(exercise: Exercise, t: Translate): string {
  const summary = exercise.exerciseSets.length > 0 ? exerciseSummary(exercise.exerciseSets) : exercise;
  let line = t("routines.detail.setsReps", { sets: summary.sets, reps: summary.reps });
  if (summary.weight) line += ` · ${summary.weight}`;
  if (summary.restSeconds) line += ` · ${summary.restSeconds}s`;
  return line;
}

function ExerciseView({ exercise, t }: { exercise: Exercise; t: Translate }) {
  const video = safeVideoUrl(exercise.youtubeUrl);
  return (
    <li className="flex flex-col gap-1 border-b border-border pb-3 last:border-b-0">
      <div className="flex items-center gap-2">
        <span className="font-medium">{exercise.name}</span>
        {video && (
          <button
            type="button"
            className="inline-flex items-center gap-1 text-sm text-primary hover:underline"
            onClick={() => void openExternal(video).catch((error: unknown) => console.warn(LOG, "video link failed:", error))}
          >
            <ExternalLink className="h-3.5 w-3.5" aria-hidden />
            {t("routines.detail.watchVideo")}
          </button>
        )}
      </div>
      <span className="text-sm text-text-secondary">{exerciseLine(exercise, t)}</span>
      {exercise.exerciseSets.length > 0 && (
        <ol className="ml-4 list-decimal text-sm">
          {exercise.exerciseSets.map((set) => (
            <li key={set.id}>{setLine(set, t)}</li>
          ))}
        </ol>
      )}
      {exercise.notes && <p className="text-sm text-text-secondary">{exercise.notes}</p>}
    </li>
  );
}

export default function RoutineDetail() {
  const { t } = useAppTranslation();
  const navigate = useNavigate();
  const { id } = useParams();
  const gymId = useGymStore((state) => state.gym?.id ?? null);
  const isAdmin = useIsGymAdmin();
  const profileId = useAuthStore((state) => state.profile?.id ?? null);
  const members = useGymPeople(gymId, "members");
  const staff = useGymPeople(gymId, "staff");
  const [routine, setRoutine] = useState<RoutineWithDays | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [assignOpen, setAssignOpen] = useState(false);
  // A partial assignment keeps the dialog open to name who failed; the list is shown once it closes.
  const assigned = useRef(false);
  const memberNames = useMemo(() => nameLookup(members), [members]);
  const staffNames = useMemo(() => nameLookup(staff), [staff]);

  const shownId = useRef(id);
  shownId.current = id;

  useEffect(() => {
    if (!gymId || !id) return;
    let current = true;
    setRoutine(null);
    setError(null);
    routineStore
      .getState()
      .loadRoutineDetail(id)
      .then(
        (loaded) => {
          if (current) setRoutine(loaded);
        },
        (failure: unknown) => {
          if (current) setError(toUserMessage(failure));
        },
      );
    return () => {
      current = false;
    };
  }, [gymId, id]);

  // Edits made on another device reach the mirror through the sync; the shown routine follows it.
  useAfterEachSync(async () => {
    if (!gymId || !id) return;
    const loaded = await routineStore.getState().loadRoutineDetail(id);
    if (id === shownId.current) setRoutine(loaded);
  }, "[routines]");

  const back = (
    <div>
      <Button variant="ghost" size="sm" icon={<ArrowLeft className="h-4 w-4" aria-hidden />} onClick={() => navigate("/routines")}>
        {t("common.back")}
      </Button>
    </div>
  );
  if (!gymId) return null;
  if (error) {
    return (
      <div className="flex flex-col gap-4">
        {back}
        <p className="text-danger-fg" role="alert">
          {error}
        </p>
      </div>
    );
  }
  if (!routine) {
    return (
      <div className="flex flex-col gap-4" data-testid="routine-detail-loading">
        {back}
        <Skeleton variant="card" count={4} />
      </div>
    );
  }

  const canEdit = isAdmin || routine.trainerId === profileId;
  return (
    <div className="flex flex-col gap-6">
      {back}
      <Card>
        <div className="flex flex-col gap-3">
          <div className="flex items-start justify-between gap-2">
            <h1 className="text-2xl font-semibold">{routine.name}</h1>
            <RoutineBadge routine={routine} />
          </div>
          <RoutineFacts
            routine={routine}
            authorName={staffNames.get(routine.trainerId)}
            clientName={routine.clientId ? memberNames.get(routine.clientId) : undefined}
          />
          <div className="flex gap-2">
            {routine.isTemplate && <Button onClick={() => setAssignOpen(true)}>{t("routines.card.assign")}</Button>}
            {canEdit && (
              <Button variant="outline" onClick={() => navigate(`/routines/${routine.id}/edit`)}>
                {t("common.edit")}
              </Button>
            )}
          </div>
        </div>
      </Card>
      {routine.days.map((day, index) => (
        <Card key={day.id} header={<h2 className="text-base font-semibold">{routineDayTitle(day, t, index)}</h2>}>
          {day.exercises.length === 0 ? (
            <p className="text-sm text-text-secondary">{t("routines.detail.noExercises")}</p>
          ) : (
            <ul className="flex flex-col gap-3">
              {day.exercises.map((exercise) => (
                <ExerciseView key={exercise.id} exercise={exercise} t={t} />
              ))}
            </ul>
          )}
        </Card>
      ))}
      <AssignTemplateModal
        isOpen={assignOpen}
        template={routine}
        onClose={() => {
          setAssignOpen(false);
          if (assigned.current) navigate("/routines");
        }}
        onAssigned={() => {
          assigned.current = true;
        }}
      />
    </div>
  );
}
