import { afterEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { i18n } from "../i18n";
import {
  PREFERRED_CURRENCIES,
  currencyChangeDecision,
  currencyDisplayName,
  currencyOptions,
  isCurrencyCode,
  labelWithCurrency,
  platformCurrencyCodes,
} from "./currency";
import { CurrencyPicker } from "./CurrencyPicker";

afterEach(async () => {
  cleanup();
  vi.restoreAllMocks();
  await act(() => i18n.changeLanguage("en"));
});

describe("currency helpers", () => {
  it.each([
    ["USD", true],
    ["usd", false],
    ["US", false],
    ["USDT", false],
    ["U$D", false],
    [undefined, false],
  ])("isCurrencyCode(%j) is %s", (text, valid) => {
    expect(isCurrencyCode(text)).toBe(valid);
  });

  it.each([
    ["Price", "ARS", "Price (ARS)"],
    ["Price", "usd", "Price"],
    ["Price", undefined, "Price"],
  ])("labelWithCurrency(%j, %j) is %j", (label, code, expected) => {
    expect(labelWithCurrency(label, code)).toBe(expected);
  });

  it.each([
    ["EUR", "EUR", { kind: "unchanged" }],
    ["EUR", "eur", { kind: "unchanged" }],
    ["EUR", "GBP", { kind: "confirm", from: "EUR", to: "GBP" }],
  ])("currencyChangeDecision(%s, %s)", (current, picked, decision) => {
    expect(currencyChangeDecision(current, picked)).toEqual(decision);
  });

  it("names a currency in the locale, and falls back to the code", () => {
    expect(currencyDisplayName("EUR", "it")).toBe("euro");
    expect(currencyDisplayName("EUR", "not a locale!")).toBe("EUR");
  });
});

describe("currencyOptions", () => {
  it("lists the preferred codes first in order, then the platform's alphabetically without repeats", () => {
    const codes = currencyOptions({ locale: "en", platformCodes: ["ZAR", "USD", "AUD", "ARS", "CHF"] }).map((o) => o.code);
    expect(codes).toEqual([...PREFERRED_CURRENCIES, "AUD", "CHF", "ZAR"]);
  });

  it("offers real currencies only: no test, no-currency, metal, unit or fund codes", () => {
    const platform = ["XTS", "XXX", "XAU", "XDR", "XBA", "XSU", "XUA", "BOV", "CLF", "COU", "MXV", "USN", "UYI", "CHE", "CHW", "XOF", "XAF", "XCD", "XPF", "CHF"];
    const codes = currencyOptions({ locale: "en", platformCodes: platform }).map((o) => o.code);
    expect(codes.slice(PREFERRED_CURRENCIES.length)).toEqual(["CHF", "XAF", "XCD", "XOF", "XPF"]);
  });

  it("lists the platform's own currencies without any of its non-currency codes", () => {
    const codes = platformCurrencyCodes();
    for (const code of ["XTS", "XXX", "XAU", "CLF", "USN"]) expect(codes).not.toContain(code);
    expect(codes).toContain("CHF");
  });

  it("lists a current code the platform does not know right after the preferred ones", () => {
    const codes = currencyOptions({ locale: "en", current: "VEF", platformCodes: ["AUD", "VES"] }).map((o) => o.code);
    expect(codes.slice(12)).toEqual(["VEF", "AUD", "VES"]);
  });

  it("still offers the preferred codes and the current one without any platform list", () => {
    vi.spyOn(Intl, "supportedValuesOf").mockImplementation(() => {
      throw new RangeError("unsupported");
    });
    expect(platformCurrencyCodes()).toEqual([]);
    const codes = currencyOptions({ locale: "en", current: "XOF" }).map((o) => o.code);
    expect(codes).toEqual([...PREFERRED_CURRENCIES, "XOF"]);
  });

  it.each([
    ["peso", "es", ["ARS", "CLP", "UYU", "MXN", "COP"]],
    ["eur", "en", ["EUR"]],
    ["EUR ", "en", ["EUR"]],
    ["guaraní", "en", ["PYG"]],
    ["Guarani", "es", ["PYG"]],
  ])("finds %j in %s", (query, locale, expected) => {
    const codes = currencyOptions({ locale, query, platformCodes: [] }).map((o) => o.code);
    for (const code of expected) expect(codes).toContain(code);
    if (expected.length === 1) expect(codes).toEqual(expected);
  });

  it("keeps the first limit options", () => {
    expect(currencyOptions({ locale: "en", limit: 3, platformCodes: [] }).map((o) => o.code)).toEqual(["ARS", "USD", "EUR"]);
  });
});

describe("CurrencyPicker", () => {
  function Picker({ initial = "ARS", disabled = false }: { initial?: string; disabled?: boolean }) {
    const [value, setValue] = useState(initial);
    return (
      <>
        <CurrencyPicker value={value} onChange={setValue} disabled={disabled} />
        <output>{value}</output>
      </>
    );
  }

  it("marks the selected code and picks another by click", async () => {
    const user = userEvent.setup();
    render(<Picker />);
    expect(screen.getByRole("option", { selected: true })).toHaveTextContent("ARS");
    await user.click(screen.getByRole("option", { name: /^GBP/ }));
    expect(screen.getByRole("status")).toHaveTextContent("GBP");
    expect(screen.getByRole("option", { selected: true })).toHaveTextContent("GBP");
  });

  it("searches by name in the UI language and says when nothing matches", async () => {
    const user = userEvent.setup();
    await act(() => i18n.changeLanguage("es"));
    render(<Picker />);
    const search = screen.getByRole("searchbox", { name: "Buscar por nombre o código" });
    await user.type(search, "libra");
    expect(screen.getByRole("option", { name: /^GBP/ })).toBeInTheDocument();
    expect(screen.queryByRole("option", { name: /^USD/ })).toBeNull();
    await user.clear(search);
    await user.type(search, "zzzz");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(screen.getByText("Ninguna moneda coincide con la búsqueda.")).toBeInTheDocument();
  });

  it("disables the search and the options with the picker", () => {
    render(<Picker disabled />);
    expect(screen.getByRole("searchbox")).toBeDisabled();
    expect(screen.getByRole("option", { name: /^USD/ })).toBeDisabled();
  });
});
