import { Pause, Play, Trash2, Wallet } from "lucide-react";
import { Button, Card } from "../../components";
import { localeTag } from "../../i18n";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { formatDateKey } from "../../lib/format";
import { computeDues, daysBetweenDateKeys, type DuesPlan } from "./duesArithmetic";
import { formatDuesMoney } from "./duesMoney";

export interface DuesCardProps {
  plan: DuesPlan | null;
  today: string;
  currency: string;
  busy: boolean;
  error: string | null;
  onRegister: () => void;
  onEdit: () => void;
  onTogglePause: () => void;
  onRemove: () => void;
  onSetUp: () => void;
}

function DuesStateLine({ plan, today, currency }: { plan: DuesPlan; today: string; currency: string }) {
  const { t, i18n } = useAppTranslation();
  const locale = localeTag(i18n.language);
  const dues = computeDues(plan, today);
  const money = (amount: number) => formatDuesMoney(amount, currency, locale);
  const date = formatDateKey(dues.nextDueDate, locale);
  switch (dues.state) {
    case "overdue":
      return (
        <p className="text-sm text-danger-fg">
          {t("clients.dues.overdueLine", { count: dues.periodsOwed, amount: money(dues.amountOwed), date })}
        </p>
      );
    case "dueToday":
      return <p className="text-sm text-warning">{t("clients.dues.dueTodayLine", { amount: money(plan.amount) })}</p>;
    case "paused":
      return <p className="text-sm text-text-secondary">{t("clients.dues.pausedLine")}</p>;
    case "upToDate":
      return (
        <p className="text-sm text-text-secondary">
          {t("clients.dues.renewsInLine", { count: daysBetweenDateKeys(dues.nextDueDate, today), date })}
        </p>
      );
  }
}

export function DuesCard({ plan, today, currency, busy, error, onRegister, onEdit, onTogglePause, onRemove, onSetUp }: DuesCardProps) {
  const { t, i18n } = useAppTranslation();
  const locale = localeTag(i18n.language);
  const icon = (Icon: typeof Wallet) => <Icon className="h-4 w-4" aria-hidden="true" />;
  return (
    <Card header={<h2 className="text-base font-semibold">{t("clients.dues.section")}</h2>}>
      {plan ? (
        <div className="flex flex-col gap-3">
          <p className="text-2xl font-semibold">
            {t("clients.dues.feeLine", {
              amount: formatDuesMoney(plan.amount, currency, locale),
              period: t(`clients.dues.periodsShort.${plan.period}`),
            })}
          </p>
          <DuesStateLine plan={plan} today={today} currency={currency} />
          <div className="flex flex-wrap gap-2">
            <Button icon={icon(Wallet)} disabled={busy} onClick={onRegister}>
              {t("clients.dues.register")}
            </Button>
            <Button variant="outline" disabled={busy} onClick={onEdit}>
              {t("clients.dues.edit")}
            </Button>
            <Button variant="secondary" icon={icon(plan.status === "paused" ? Play : Pause)} disabled={busy} onClick={onTogglePause}>
              {t(plan.status === "paused" ? "clients.dues.resume" : "clients.dues.pause")}
            </Button>
            <Button variant="dangerGhost" icon={icon(Trash2)} disabled={busy} onClick={onRemove}>
              {t("clients.dues.remove")}
            </Button>
          </div>
        </div>
      ) : (
        <div className="flex flex-col items-start gap-3">
          <p className="text-sm text-text-secondary">{t("clients.dues.noneDescription")}</p>
          <Button icon={icon(Wallet)} disabled={busy} onClick={onSetUp}>
            {t("clients.dues.setUp")}
          </Button>
        </div>
      )}
      {error && (
        <p role="alert" className="mt-3 text-sm text-danger-fg">
          {error}
        </p>
      )}
    </Card>
  );
}
