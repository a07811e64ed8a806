/** The toast that confirms a dues payment, with a shortcut to its month in Finances. */
import { useCallback } from "react";
import { useNavigate } from "react-router";
import { localeTag } from "../../i18n";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { actionToastStore } from "../../components/toasts";
import { financeStore } from "../finances/financeStore";
import { formatDuesMoney } from "./duesMoney";

export interface DuesPaymentToastInput {
  amount: number;
  currency: string;
  /** Date key of the payment. */
  transactionDate: string;
}

/** UTC midnight of the first day of the date key's month. */
export function monthStartOfDateKey(dateKey: string): Date {
  const [year, month] = dateKey.split("-").map(Number);
  return new Date(Date.UTC(year, month - 1, 1));
}

/** Confirms a dues payment, with a shortcut to the finances month that holds it. */
export function useDuesPaymentToast(): (input: DuesPaymentToastInput) => void {
  const { t, i18n } = useAppTranslation();
  const navigate = useNavigate();
  return useCallback(
    ({ amount, currency, transactionDate }: DuesPaymentToastInput) => {
      const formatted = formatDuesMoney(amount, currency, localeTag(i18n.language));
      actionToastStore.getState().show({
        message: t("clients.dues.paymentRegistered", { amount: formatted }),
        actionLabel: t("clients.dues.viewInFinances"),
        onAction: () => {
          financeStore.getState().setCurrentMonth(monthStartOfDateKey(transactionDate));
          void navigate("/finances");
        },
      });
    },
    [t, i18n.language, navigate],
  );
}
