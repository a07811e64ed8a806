/** The currency a new gym starts with, from the browser's preferred languages. */

export const DEFAULT_CURRENCY = "USD";

export const EURO_REGIONS: readonly string[] = [
  "AT", "BE", "CY", "DE", "EE", "ES", "FI", "FR", "GR", "HR",
  "IE", "IT", "LT", "LU", "LV", "MT", "NL", "PT", "SI", "SK",
];

export const REGION_CURRENCIES: Readonly<Record<string, string>> = {
  AR: "ARS",
  US: "USD",
  BR: "BRL",
  CL: "CLP",
  UY: "UYU",
  MX: "MXN",
  CO: "COP",
  PE: "PEN",
  PY: "PYG",
  BO: "BOB",
  GB: "GBP",
  ...Object.fromEntries(EURO_REGIONS.map((region) => [region, "EUR"])),
};

export function regionOfLocale(tag: string): string | null {
  const parts = tag.trim().split(/[-_]/);
  if (parts.length < 2 || !/^[A-Za-z]{2,3}$/.test(parts[0])) return null;
  const region = parts.slice(1).find((part) => /^[A-Za-z]{2}$/.test(part));
  return region ? region.toUpperCase() : null;
}

export function currencyForLocales(locales: readonly string[]): string {
  for (const locale of locales) {
    const region = regionOfLocale(locale);
    if (region) return Object.hasOwn(REGION_CURRENCIES, region) ? REGION_CURRENCIES[region] : DEFAULT_CURRENCY;
  }
  return DEFAULT_CURRENCY;
}

export function browserLocales(nav: Pick<Navigator, "languages" | "language"> | undefined = globalThis.navigator): string[] {
  if (!nav) return [];
  if (nav.languages && nav.languages.length > 0) return [...nav.languages];
  return nav.language ? [nav.language] : [];
}
