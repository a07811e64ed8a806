/** The card of counts that need review, each row opening the list it counts. */
import { CalendarX, ChevronRight, Clock, UserCheck, Wallet, type LucideIcon } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Card } from "../../components";
import { joinCurrencyAmounts, localeTag } from "../../lib/format";
import type { PaymentStatus } from "../members/paymentState";
import type { NeedsAttentionSummary } from "./needsAttentionSummary";

export interface NeedsAttentionCardProps {
  summary: NeedsAttentionSummary;
  /** Opens the members list filtered to the status. */
  onOpenMembers(status: PaymentStatus): void;
  onOpenClasses(): void;
}

interface AttentionRow {
  key: string;
  icon: LucideIcon;
  text: string;
  open(): void;
}

export function hasAttentionItems(summary: NeedsAttentionSummary): boolean {
  return summary.pendingApprovals + summary.overdueMembers + summary.dueTodayMembers + summary.emptyClassesToday > 0;
}

export function NeedsAttentionCard({ summary, onOpenMembers, onOpenClasses }: NeedsAttentionCardProps) {
  const { t, i18n } = useTranslation();
  const amount = joinCurrencyAmounts(summary.overdueByCurrency, localeTag(i18n.language));
  const rows: AttentionRow[] = [];
  if (summary.pendingApprovals > 0) {
    rows.push({
      key: "pending",
      icon: UserCheck,
      text: t("dashboard.needsAttention.pending", { count: summary.pendingApprovals }),
      open: () => onOpenMembers("pending"),
    });
  }
  if (summary.overdueMembers > 0) {
    const count = summary.overdueMembers;
    rows.push({
      key: "overdue",
      icon: Wallet,
      text: amount
        ? t("dashboard.needsAttention.overdue", { count, amount })
        : t("dashboard.needsAttention.overdueNoAmount", { count }),
      open: () => onOpenMembers("overdue"),
    });
  }
  if (summary.dueTodayMembers > 0) {
    rows.push({
      key: "dueToday",
      icon: Clock,
      text: t("dashboard.needsAttention.dueToday", { count: summary.dueTodayMembers }),
      open: () => onOpenMembers("dueToday"),
    });
  }
  if (summary.emptyClassesToday > 0) {
    rows.push({
      key: "emptyClasses",
      icon: CalendarX,
      text: t("dashboard.needsAttention.emptyClasses", { count: summary.emptyClassesToday }),
      open: onOpenClasses,
    });
  }

  return (
    <Card header={<h2 className="text-lg font-semibold text-text">{t("dashboard.needsAttention.title")}</h2>}>
      <ul className="flex flex-col gap-1">
        {rows.map(({ key, icon: Icon, text, open }) => (
          <li key={key}>
            <button
              type="button"
              data-attention={key}
              onClick={open}
              className="flex w-full items-center gap-3 rounded-lg px-3 py-2 text-left text-sm text-text hover:bg-surface-hover focus:outline-none focus-visible:ring-2 focus-visible:ring-primary/50"
            >
              <Icon className="h-4 w-4 shrink-0 text-warning" aria-hidden="true" />
              <span className="flex-1">{text}</span>
              <span className="text-text-secondary">{t("dashboard.needsAttention.review")}</span>
              <ChevronRight className="h-4 w-4 text-text-muted" aria-hidden="true" />
            </button>
          </li>
        ))}
      </ul>
    </Card>
  );
}
