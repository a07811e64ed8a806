/** The routines screen: the gym's templates, assigned routines and backlog, with assignment and undoable delete. */
import { useEffect, useMemo, useState } from "react";
import { useAfterEachSync } from "../../components/useAfterEachSync";
import { useNavigate } from "react-router";
import { Dumbbell } from "lucide-react";
import { Button, EmptyState, Skeleton } from "../../components";
import { showUndoToast, useToast } from "../../components/toasts";
import { toUserMessage } from "../../errors";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { useAuthStore } from "../../session/authStore";
import { useGymStore, useIsGymAdmin } from "../../session/gym/gymStore";
import { AssignTemplateModal } from "./AssignTemplateModal";
import { RoutineCard } from "./RoutineCard";
import type { Routine } from "./routineModel";
import { routineStore, useRoutineStore } from "./routineStore";
import { ROUTINE_TABS, routinesOfTab, type RoutineTab } from "./routineTabs";
import { nameLookup, useGymPeople } from "./useGymPeople";
import { usePagedItems } from "./usePagedItems";

const LOG = "[Routines]";
/** Cards drawn at a time: a big gym's thousand templates would take seconds to draw at once. */
export const ROUTINE_CARDS_PER_PAGE = 48;

export default function Routines() {
  const { t } = useAppTranslation();
  const navigate = useNavigate();
  const toast = useToast();
  const gymId = useGymStore((state) => state.gym?.id ?? null);
  const isAdmin = useIsGymAdmin();
  const profile = useAuthStore((state) => state.profile);
  const templates = useRoutineStore((state) => state.templates);
  const personal = useRoutineStore((state) => state.routines);
  const loading = useRoutineStore((state) => state.loading);
  const error = useRoutineStore((state) => state.error);
  const members = useGymPeople(gymId, "members");
  const staff = useGymPeople(gymId, "staff");
  const [tab, setTab] = useState<RoutineTab>("templates");
  const [loadedFor, setLoadedFor] = useState<string | null>(null);
  const [assigning, setAssigning] = useState<Routine | null>(null);

  useEffect(() => {
    if (!gymId) return;
    routineStore
      .getState()
      .loadForGym(gymId)
      .catch((failure: unknown) => console.warn(LOG, "load failed:", failure))
      .finally(() => setLoadedFor(gymId));
  }, [gymId]);

  // Routines assigned elsewhere reach the mirror through the sync; the list follows it.
  useAfterEachSync(async () => {
    if (gymId) await routineStore.getState().loadForGym(gymId);
  }, LOG);

  const memberNames = useMemo(() => nameLookup(members), [members]);
  const authorNames = useMemo(() => {
    const names = nameLookup(staff);
    if (profile) names.set(profile.id, profile.fullName?.trim() || profile.email);
    return names;
  }, [staff, profile]);

  const shown = useMemo(() => routinesOfTab(tab, templates, personal), [tab, templates, personal]);
  const paged = usePagedItems(shown, ROUTINE_CARDS_PER_PAGE, `${gymId}:${tab}`);

  if (!gymId) return null;
  const firstLoadDone = loadedFor === gymId;

  const remove = async (routine: Routine) => {
    try {
      const handle = await routineStore.getState().deleteRoutine(routine.id);
      showUndoToast({
        toast,
        message: t("routines.confirm.deletedToast"),
        undoLabel: t("common.undo"),
        expiredMessage: t("common.undoExpired"),
        handle,
      });
    } catch (failure) {
      toast.error(toUserMessage(failure));
    }
  };

  const emptyState = {
    templates: {
      title: t("routines.empty.templatesTitle"),
      description: t("routines.empty.templatesDescription"),
      action: { label: t("routines.newTemplateCta"), onClick: () => navigate("/routines/new?mode=template") },
    },
    assigned: { title: t("routines.empty.assignedTitle"), description: t("routines.empty.assignedDescription"), action: undefined },
    backlog: { title: t("routines.empty.backlogTitle"), description: t("routines.empty.backlogDescription"), action: undefined },
  }[tab];

  return (
    <div className="flex flex-col gap-6">
      <header className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold">{t("routines.title")}</h1>
          <p className="text-sm text-text-secondary">{t("routines.subtitle")}</p>
        </div>
        <div className="flex gap-2">
          <Button variant="outline" onClick={() => navigate("/routines/new?mode=template")}>
            {t("routines.newTemplateCta")}
          </Button>
          <Button onClick={() => navigate("/routines/new")}>{t("routines.newRoutineCta")}</Button>
        </div>
      </header>

      <div className="flex gap-2 border-b border-border" role="tablist">
        {ROUTINE_TABS.map((name) => (
          <button
            key={name}
            type="button"
            role="tab"
            aria-selected={tab === name}
            className={`-mb-px border-b-2 px-3 py-2 text-sm ${tab === name ? "border-primary font-semibold" : "border-transparent text-text-secondary"}`}
            onClick={() => setTab(name)}
          >
            {t(`routines.tabs.${name}`)}
          </button>
        ))}
      </div>

      {error && (
        <p className="text-sm text-danger-fg" role="alert">
          {error}
        </p>
      )}

      {shown.length === 0 && !firstLoadDone ? (
        <div className="grid gap-4 md:grid-cols-2 xl:grid-cols-3" data-testid="routines-loading">
          <Skeleton variant="card" count={6} />
        </div>
      ) : shown.length === 0 ? (
        loading ? null : <EmptyState icon={Dumbbell} title={emptyState.title} description={emptyState.description} action={emptyState.action} />
      ) : (
        <div className="grid gap-4 md:grid-cols-2 xl:grid-cols-3">
          {paged.visible.map((routine) => (
            <RoutineCard
              key={routine.id}
              routine={routine}
              authorName={authorNames.get(routine.trainerId)}
              clientName={routine.clientId ? memberNames.get(routine.clientId) : undefined}
              canManage={isAdmin}
              onAssign={() => setAssigning(routine)}
              onEdit={() => navigate(`/routines/${routine.id}/edit`)}
              onDelete={() => void remove(routine)}
            />
          ))}
        </div>
      )}
      {paged.left > 0 && (
        <div ref={paged.sentinel} className="flex justify-center">
          <Button variant="outline" onClick={paged.showMore}>
            {t("routines.showMore", { count: paged.left })}
          </Button>
        </div>
      )}

      <AssignTemplateModal
        isOpen={assigning !== null}
        template={assigning}
        onClose={() => setAssigning(null)}
      />
    </div>
  );
}
