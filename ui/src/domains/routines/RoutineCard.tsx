/** One routine on the list: name, badge, author, member, creation date and its actions. */
import { Link } from "react-router";
import { Badge, Button, Card } from "../../components";
import { localeTag } from "../../i18n";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import type { Routine } from "./routineModel";

export function RoutineBadge({ routine }: { routine: Routine }) {
  const { t } = useAppTranslation();
  if (routine.isTemplate) return <Badge variant="neutral">{t("routines.badges.template")}</Badge>;
  return routine.isActive ? (
    <Badge variant="success">{t("routines.badges.active")}</Badge>
  ) : (
    <Badge variant="warning">{t("routines.badges.inactive")}</Badge>
  );
}

export function RoutineFacts({ routine, authorName, clientName }: { routine: Routine; authorName?: string; clientName?: string }) {
  const { t, i18n } = useAppTranslation();
  const created = new Date(routine.createdAt).toLocaleDateString(localeTag(i18n.language));
  return (
    <div className="flex flex-col gap-0.5 text-sm text-text-secondary">
      {authorName && <span>{`${t("routines.card.author")}: ${authorName}`}</span>}
      {clientName && <span>{`${t("routines.card.client")}: ${clientName}`}</span>}
      <span>{t("routines.card.createdAt", { date: created })}</span>
    </div>
  );
}

export interface RoutineCardProps {
  routine: Routine;
  authorName?: string;
  clientName?: string;
  canManage: boolean;
  onAssign(): void;
  onEdit(): void;
  onDelete(): void;
}

export function RoutineCard({ routine, authorName, clientName, canManage, onAssign, onEdit, onDelete }: RoutineCardProps) {
  const { t } = useAppTranslation();
  return (
    <Card>
      <div className="flex h-full flex-col gap-3" data-testid="routine-card">
        <div className="flex items-start justify-between gap-2">
          <Link to={`/routines/${routine.id}`} className="font-semibold hover:underline">
            {routine.name}
          </Link>
          <RoutineBadge routine={routine} />
        </div>
        <RoutineFacts routine={routine} authorName={authorName} clientName={clientName} />
        <div className="mt-auto flex flex-wrap gap-2">
          {routine.isTemplate && (
            <Button size="sm" onClick={onAssign}>
              {t("routines.card.assign")}
            </Button>
          )}
          {canManage && (
            <>
              <Button size="sm" variant="outline" onClick={onEdit}>
                {t("common.edit")}
              </Button>
              <Button size="sm" variant="dangerGhost" onClick={onDelete}>
                {t("common.delete")}
              </Button>
            </>
          )}
        </div>
      </div>
    </Card>
  );
}
