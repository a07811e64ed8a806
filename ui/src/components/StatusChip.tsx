import { useAppTranslation } from "../i18n/useAppTranslation";
import { Badge, type BadgeVariant } from "./Badge";

export type MemberStatus = "active" | "pending" | "inactive" | "upToDate" | "dueToday" | "overdue" | "paused" | "noPlan";

const STATUS_VARIANTS: Record<MemberStatus, BadgeVariant> = {
  active: "success",
  upToDate: "success",
  pending: "warning",
  dueToday: "warning",
  overdue: "danger",
  inactive: "neutral",
  paused: "neutral",
  noPlan: "neutral",
};

export interface StatusChipProps {
  status: MemberStatus;
  owedLabel?: string;
}

export function StatusChip({ status, owedLabel }: StatusChipProps) {
  const { t } = useAppTranslation();
  const text =
    status === "overdue" && owedLabel ? t("status.overdueWithAmount", { amount: owedLabel }) : t(`status.${status}`);
  return <Badge variant={STATUS_VARIANTS[status]}>{text}</Badge>;
}
