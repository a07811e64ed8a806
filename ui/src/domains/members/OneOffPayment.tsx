/** The member detail's one-off payment: a button that opens the income dialog bound to this member. */
import { useState } from "react";
import { Plus } from "lucide-react";
import { Button } from "../../components";
import { useToast } from "../../components/toasts";
import { useAuthStore } from "../../session/authStore";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import type { FinanceCategory, TransactionInput } from "../finances/financeModel";
import { financeStore } from "../finances/financeStore";
import { TransactionModal } from "../finances/TransactionModal";
import { clientDisplayName } from "./clientList";
import type { ClientRow } from "./memberStore";

export interface OneOffPaymentProps {
  gym: { id: string; currency?: string | null; timezone?: string | null };
  member: ClientRow;
  categories: readonly FinanceCategory[];
  disabled?: boolean;
  /** Re-reads the member's activity once the payment is saved. */
  onRegistered: () => Promise<void>;
}

export function OneOffPayment({ gym, member, categories, disabled, onRegistered }: OneOffPaymentProps) {
  const { t } = useAppTranslation();
  const toast = useToast();
  const me = useAuthStore((state) => state.profile);
  const [open, setOpen] = useState(false);

  const submit = async (input: TransactionInput) => {
    if (!me) throw new Error("no session");
    await financeStore.getState().recordTransaction(gym.id, me.id, input);
    toast.success(t("clients.oneOff.registered", { name: clientDisplayName(member.profile) }));
    onRegistered().catch((error: unknown) => console.warn("[ClientDetail] refresh failed:", error));
  };

  return (
    <>
      <Button size="sm" variant="outline" icon={<Plus className="h-4 w-4" aria-hidden="true" />} disabled={disabled} onClick={() => setOpen(true)}>
        {t("clients.oneOff.action")}
      </Button>
      <TransactionModal
        isOpen={open}
        onClose={() => setOpen(false)}
        onSubmit={submit}
        lockedType="income"
        categories={categories}
        clientOptions={[]}
        presetClientId={member.profile.id}
        defaultCurrency={gym.currency || "USD"}
        timeZone={gym.timezone}
      />
    </>
  );
}
