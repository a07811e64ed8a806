/** Whether a text is a currency code of the platform's list, the only codes plans, payments and entries accept. */

const THREE_LETTERS = /^[A-Z]{3}$/;

type SupportedValuesOf = (key: "currency") => string[];

let listed: ReadonlySet<string> | null | undefined;

function platformCodes(): ReadonlySet<string> | null {
  if (listed !== undefined) return listed;
  const supportedValuesOf = (Intl as unknown as { supportedValuesOf?: SupportedValuesOf }).supportedValuesOf;
  try {
    listed = typeof supportedValuesOf === "function" ? new Set(supportedValuesOf("currency")) : null;
  } catch {
    listed = null;
  }
  return listed;
}

/** Three upper-case letters that the platform knows; any three letters where it cannot list its codes. */
export function isListedCurrencyCode(code: unknown): code is string {
  if (typeof code !== "string" || !THREE_LETTERS.test(code)) return false;
  const codes = platformCodes();
  return codes === null || codes.size === 0 || codes.has(code);
}
