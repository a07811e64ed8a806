/** The text a money field shows under a refused amount, saying why it was refused. */
import { MAX_AMOUNT, type AmountRefusal } from "./parseAmount";

type Translate = (key: string, options?: Record<string, unknown>) => string;

/** `emptyKey` is the field's own prompt for a missing amount. */
export function amountRefusalMessage(refusal: AmountRefusal, t: Translate, emptyKey: string, locale: string): string {
  if (refusal === "empty") return t(emptyKey);
  if (refusal === "tooLarge") return t("money.refusal.tooLarge", { max: new Intl.NumberFormat(locale).format(MAX_AMOUNT) });
  return t(`money.refusal.${refusal}`);
}
