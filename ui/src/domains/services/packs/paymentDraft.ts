/** The payment dialog's pure decisions: its opening values and what Register sends or refuses. */
import { readEditedAmount, type AmountRefusal } from "../../../lib/money/parseAmount";
import type { IncomeCategoryOption } from "../servicesModel";
import { practitionerPaymentRules, validatePaymentForRole, type ServicePayment } from "../packRules";

export function defaultPaymentCategory(categories: readonly IncomeCategoryOption[]): string | null {
  const services = categories.find((c) => c.isDefault && c.name.trim().toLowerCase() === "services");
  return (services ?? categories[0])?.id ?? null;
}

/** A refused amount carries the reason, shown under the amount; other refusals a message key for the dialog. */
export type PaymentSubmission =
  | { ok: true; payment: ServicePayment }
  | { ok: false; errorKey: string }
  | { ok: false; refusal: AmountRefusal };

export function paymentSubmission(input: {
  role: string | null;
  today: string;
  price: number;
  amountText: string;
  categoryId: string | null;
  paidOn: string;
}): PaymentSubmission {
  const rules = practitionerPaymentRules(input.role, input.today);
  if (rules.categoryEditable && !input.categoryId) return { ok: false, errorKey: "services.payment.categoryRequired" };
  // The pre-filled price, left as it is, is the price itself even where it was stored finer than a cent.
  const reading = readEditedAmount(input.amountText, input.price);
  if (!reading.ok) return { ok: false, refusal: reading.refusal };
  const amount = reading.value;
  const checked = validatePaymentForRole({
    role: input.role,
    today: input.today,
    price: input.price,
    amount,
    categoryId: input.categoryId,
    paidOn: input.paidOn,
  });
  if (!checked.ok) {
    return {
      ok: false,
      errorKey: checked.errors.amount ? "services.payment.practitionerAmount" : "services.payment.practitionerDate",
    };
  }
  return {
    ok: true,
    payment: { amount: checked.value.amount ?? amount, categoryId: checked.value.categoryId ?? null, paidOn: checked.value.paidOn },
  };
}
