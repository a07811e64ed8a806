/** The member detail's routine card: the member's active routine, and handing them a template or a new routine. */
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { Dumbbell } from "lucide-react";
import { Button, Card } from "../../components";
import { instantMs, useSyncStatus } from "../../components/syncStatus";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { AssignTemplateModal } from "./AssignTemplateModal";
import type { Routine } from "./routineModel";
import { routineStore, useRoutineStore } from "./routineStore";
import { TemplatePickerDialog } from "./TemplatePickerDialog";

const LOG = "[ClientDetail]";

export function MemberRoutineCard({ gymId, memberId }: { gymId: string; memberId: string }) {
  const { t } = useAppTranslation();
  const navigate = useNavigate();
  const templates = useRoutineStore((state) => state.templates);
  const active = useRoutineStore((state) => state.routines.find((r) => r.clientId === memberId && r.isActive) ?? null);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [picked, setPicked] = useState<Routine | null>(null);
  const lastSyncAt = instantMs(useSyncStatus((state) => state.lastSyncAt));

  // Loaded for the gym, and again after each sync so a failed read catches up.
  useEffect(() => {
    routineStore
      .getState()
      .loadForGym(gymId)
      .catch((error: unknown) => console.warn(LOG, "routines load failed, will retry on sync:", error));
  }, [gymId, lastSyncAt]);

  return (
    <Card header={<h2 className="text-base font-semibold">{t("clients.detail.routineSection")}</h2>}>
      <div className="flex flex-col gap-3" data-testid="member-routine-card">
        <p className="text-sm">
          {active ? t("clients.detail.routineCurrent", { name: active.name }) : t("clients.detail.routineNone")}
        </p>
        <div className="flex flex-wrap gap-2">
          <Button
            icon={<Dumbbell className="h-4 w-4" aria-hidden />}
            disabled={templates.length === 0}
            onClick={() => setPickerOpen(true)}
          >
            {t("clients.detail.assignRoutine")}
          </Button>
          <Button variant="outline" onClick={() => navigate("/routines/new")}>
            {t("clients.detail.createRoutine")}
          </Button>
        </div>
        {templates.length === 0 && <p className="text-sm text-text-secondary">{t("clients.detail.noTemplatesHint")}</p>}
      </div>
      <TemplatePickerDialog
        isOpen={pickerOpen}
        templates={templates}
        onClose={() => setPickerOpen(false)}
        onPick={(template) => {
          setPickerOpen(false);
          setPicked(template);
        }}
      />
      <AssignTemplateModal
        isOpen={picked !== null}
        template={picked}
        preselectedClientId={memberId}
        onClose={() => setPicked(null)}
        onAssigned={() => {
          routineStore
            .getState()
            .loadForGym(gymId)
            .catch((error: unknown) => console.warn(LOG, "routines reload failed:", error));
        }}
      />
    </Card>
  );
}
