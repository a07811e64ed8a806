/** The first five memberships that end within the next seven days, with each member's payment status. */
import { CalendarClock } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Card, EmptyState, Skeleton } from "../../components";
import { localeTag } from "../../lib/format";
import { clientDisplayName } from "../members/clientList";
import type { ExpiringMembership } from "./expiringMemberships";

export interface ExpiringMembershipsCardProps {
  /** Already the expiring memberships, soonest first. */
  memberships: readonly ExpiringMembership[];
  loading: boolean;
}

const SHOWN = 5;

export function ExpiringMembershipsCard({ memberships, loading }: ExpiringMembershipsCardProps) {
  const { t, i18n } = useTranslation();
  const dateFormat = new Intl.DateTimeFormat(localeTag(i18n.language), { dateStyle: "medium" });
  const shown = memberships.slice(0, SHOWN);
  let body;
  if (loading) {
    body = (
      <div className="flex flex-col gap-2">
        <Skeleton variant="table-row" count={3} />
      </div>
    );
  } else if (shown.length === 0) {
    body = (
      <EmptyState
        icon={CalendarClock}
        title={t("dashboard.expiringMemberships.emptyTitle")}
        description={t("dashboard.expiringMemberships.emptyDescription")}
      />
    );
  } else {
    body = (
      <ul className="flex flex-col divide-y divide-border" data-expiring-memberships="">
        {shown.map(({ row, expiresAtMs }) => (
          <li key={row.membership.id} className="flex items-center justify-between gap-4 py-2">
            <div>
              <div className="text-sm font-medium text-text">{clientDisplayName(row.profile)}</div>
              <div className="text-xs text-text-secondary">{dateFormat.format(expiresAtMs)}</div>
            </div>
            <span className="text-sm text-warning">{t(`status.${row.paymentStatus}`)}</span>
          </li>
        ))}
      </ul>
    );
  }
  return (
    <Card header={<h2 className="text-lg font-semibold text-text">{t("dashboard.expiringMemberships.title")}</h2>}>{body}</Card>
  );
}
