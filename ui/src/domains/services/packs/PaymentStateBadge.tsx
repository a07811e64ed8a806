/** The payment state of one seat as a coloured badge. */
import { Badge, type BadgeVariant } from "../../../components";
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import type { SeatPaymentState } from "../packRules";

const VARIANTS: Record<Exclude<SeatPaymentState, "cancelled">, BadgeVariant> = {
  paid: "success",
  covered_by_pack: "success",
  pack_available: "neutral",
  unpaid: "warning",
};

export function PaymentStateBadge({ state }: { state: SeatPaymentState }) {
  const { t } = useAppTranslation();
  if (state === "cancelled") return null;
  return <Badge variant={VARIANTS[state]}>{t(`services.payment.${state}`)}</Badge>;
}
