// The dues plan, dues payment and entry dialogs: every typed amount answered alike, and each opening starting from its record.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TYPED_AMOUNT_CASES } from "../../../test/typedAmounts";
import type { AmountRefusal } from "../../lib/money/parseAmount";
import type { FinanceCategory, FinanceTransaction } from "../finances/financeModel";
import { TransactionModal } from "../finances/TransactionModal";
import { duesPlanFixture } from "./clientRowFixture";
import { DuesPlanModal } from "./DuesPlanModal";
import type { DuesPlan } from "./duesArithmetic";
import { RegisterDuesPaymentModal } from "./RegisterDuesPaymentModal";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const categories: FinanceCategory[] = [
  { id: "membership", gymId: "g-1", name: "membership", type: "income", isDefault: true, sortOrder: 1, archived: false, createdAt: "" },
];

function entry(id: string, amount: number, description: string): FinanceTransaction {
  return {
    id,
    gymId: "g-1",
    categoryId: "membership",
    amount,
    currency: "EUR",
    description,
    clientId: null,
    recordedBy: "me",
    transactionDate: "2026-05-02",
    source: "manual",
    createdAt: "",
  };
}

type Submit = (input: unknown) => Promise<void>;

// What the user reads under the field, whichever dialog refused the amount.
const REFUSAL_TEXT: Record<Exclude<AmountRefusal, "empty">, RegExp> = {
  characters: /^Use only digits and one decimal separator/,
  ambiguous: /^Three digits after the only separator could be thousands or decimals/,
  format: /^Write the amount with at most one decimal separator/,
  subCent: /^Use at most two decimals/,
  tooLarge: /^The amount cannot be above 1,000,000,000/,
  notPositive: /^Enter an amount greater than zero/,
};

/** One dialog as its screen mounts it: open or closed on a record, with the screen's handlers. */
interface DialogCase {
  name: string;
  saveLabel: string;
  render(open: boolean, record: "a" | "b", onSubmit: Submit, onClose: () => void): ReactElement;
  /** What the dialog shows in its amount field for each record. */
  shownAmount: Record<"a" | "b", string>;
  savedAmount(call: unknown[]): unknown;
}

// Neither amount is one the typed cases save, so each save there is a change of the amount.
const plans: Record<"a" | "b", DuesPlan> = { a: duesPlanFixture("ana", { amount: 44 }), b: duesPlanFixture("bo", { amount: 30 }) };
const entries = { a: entry("t-a", 12, "Towels"), b: entry("t-b", 20, "Shakes") };

const DIALOGS: DialogCase[] = [
  {
    name: "dues plan",
    saveLabel: "Save",
    render: (open, record, onSubmit, onClose) => (
      <DuesPlanModal
        open={open}
        onClose={onClose}
        onSubmit={(input) => onSubmit(input)}
        onSaveChanges={(changes) => onSubmit(changes)}
        plan={plans[record]}
        defaultCurrency="EUR"
        categories={categories}
      />
    ),
    shownAmount: { a: "44.00", b: "30.00" },
    savedAmount: (call) => (call[0] as { amount: number }).amount,
  },
  {
    name: "dues payment",
    saveLabel: "Register payment",
    render: (open, record, onSubmit, onClose) => (
      <RegisterDuesPaymentModal
        open={open}
        onClose={onClose}
        onSubmit={(input) => onSubmit(input)}
        plan={plans[record]}
        categories={categories}
        settlesDate="2026-05-10"
      />
    ),
    shownAmount: { a: "44.00", b: "30.00" },
    savedAmount: (call) => (call[0] as { amount: number }).amount,
  },
  {
    name: "finance entry",
    saveLabel: "Save",
    render: (open, record, onSubmit, onClose) => (
      <TransactionModal
        isOpen={open}
        onClose={onClose}
        onSubmit={(input) => onSubmit(input)}
        onSaveChanges={(changes) => onSubmit(changes)}
        categories={categories}
        initial={entries[record]}
        clientOptions={[]}
        defaultCurrency="EUR"
      />
    ),
    shownAmount: { a: "12.00", b: "20.00" },
    savedAmount: (call) => (call[0] as { amount: number }).amount,
  },
];

const amountField = () => screen.getByRole("textbox", { name: /^Amount/ }) as HTMLInputElement;
const typeAmount = (text: string) => fireEvent.change(amountField(), { target: { value: text } });

function held() {
  let settle: { resolve(): void; reject(error: Error): void } = { resolve: () => {}, reject: () => {} };
  const promise = new Promise<void>((resolve, reject) => (settle = { resolve, reject }));
  return { promise, ...settle };
}

describe.each(DIALOGS)("the $name dialog", (dialog) => {
  it.each(TYPED_AMOUNT_CASES)("answers the typed amount $text", async (typed) => {
    const onSubmit = vi.fn<Submit>(async () => {});
    render(dialog.render(true, "a", onSubmit, () => {}));
    typeAmount(typed.text);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: dialog.saveLabel })));
    if ("saved" in typed) {
      expect(onSubmit).toHaveBeenCalledTimes(1);
      expect(dialog.savedAmount(onSubmit.mock.calls[0])).toBe(typed.saved);
    } else {
      expect(amountField()).toHaveAccessibleDescription(REFUSAL_TEXT[typed.refusal as Exclude<AmountRefusal, "empty">]);
      expect(onSubmit).not.toHaveBeenCalled();
    }
  });

  it("opened on another record after a closed, still saving one, starts from that record and is not closed by the first save", async () => {
    const first = held();
    const onSubmit = vi.fn<Submit>(() => first.promise);
    const onClose = vi.fn();
    const { rerender } = render(dialog.render(true, "a", onSubmit, onClose));
    expect(amountField().value).toBe(dialog.shownAmount.a);
    typeAmount("99");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: dialog.saveLabel })));
    expect(screen.getByRole("button", { name: dialog.saveLabel })).toHaveAttribute("aria-busy", "true");
    // The user closes it (Escape) while the save still runs, and opens the next record.
    rerender(dialog.render(false, "a", onSubmit, onClose));
    rerender(dialog.render(true, "b", onSubmit, onClose));
    expect(amountField().value).toBe(dialog.shownAmount.b);
    expect(screen.getByRole("button", { name: dialog.saveLabel })).not.toHaveAttribute("aria-busy");

    await act(async () => first.reject(new Error("offline")));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();

    onSubmit.mockImplementation(async () => {});
    typeAmount("31");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: dialog.saveLabel })));
    expect(dialog.savedAmount(onSubmit.mock.calls[1])).toBe(31);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("reopened on the same record drops what was typed and refused before", async () => {
    const onSubmit = vi.fn<Submit>(async () => {});
    const { rerender } = render(dialog.render(true, "a", onSubmit, () => {}));
    typeAmount("1e3");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: dialog.saveLabel })));
    expect(amountField()).toHaveAttribute("aria-invalid", "true");
    rerender(dialog.render(false, "a", onSubmit, () => {}));
    rerender(dialog.render(true, "a", onSubmit, () => {}));
    expect(amountField().value).toBe(dialog.shownAmount.a);
    expect(amountField()).not.toHaveAttribute("aria-invalid");
  });
});

/** A dialog opened before the gym's categories, currency and zone have reached this device. */
interface LateDefaultsCase {
  name: string;
  saveLabel: string;
  dateLabel: string;
  render(loaded: boolean, onSubmit: (...args: unknown[]) => Promise<void>): ReactElement;
  /** What is saved after typing 77 and 2026-04-01 before the defaults arrived, touching nothing else. */
  saved: unknown[];
}

const LATE_DEFAULTS: LateDefaultsCase[] = [
  {
    name: "dues payment",
    saveLabel: "Register payment",
    dateLabel: "Paid on",
    render: (loaded, onSubmit) => (
      <RegisterDuesPaymentModal
        open
        onClose={() => {}}
        onSubmit={onSubmit}
        plan={plans.a}
        categories={loaded ? categories : []}
        timeZone={loaded ? "Pacific/Kiritimati" : undefined}
        settlesDate="2026-05-10"
      />
    ),
    saved: [{ categoryId: "membership", amount: 77, transactionDate: "2026-04-01" }],
  },
  {
    name: "new dues plan",
    saveLabel: "Save",
    dateLabel: "Cycle starts on",
    render: (loaded, onSubmit) => (
      <DuesPlanModal
        open
        onClose={() => {}}
        onSubmit={onSubmit}
        plan={null}
        defaultCurrency={loaded ? "EUR" : "USD"}
        categories={loaded ? categories : []}
        timeZone={loaded ? "Pacific/Kiritimati" : undefined}
      />
    ),
    saved: [{ amount: 77, currency: "EUR", period: "monthly", cycleStart: "2026-04-01" }, "membership", true],
  },
  {
    name: "new finance entry",
    saveLabel: "Save",
    dateLabel: "Date",
    render: (loaded, onSubmit) => (
      <TransactionModal
        isOpen
        onClose={() => {}}
        onSubmit={onSubmit}
        categories={loaded ? categories : []}
        clientOptions={[]}
        defaultCurrency={loaded ? "EUR" : "USD"}
        timeZone={loaded ? "Pacific/Kiritimati" : undefined}
      />
    ),
    saved: [expect.objectContaining({ categoryId: "membership", amount: 77, currency: "EUR", transactionDate: "2026-04-01" })],
  },
];

describe.each(LATE_DEFAULTS)("the $name dialog opened before the gym's defaults arrived", (dialog) => {
  it("saves what was typed and takes the late defaults only where nothing was", async () => {
    const onSubmit = vi.fn(async (..._args: unknown[]) => {});
    const { rerender } = render(dialog.render(false, onSubmit));
    typeAmount("77");
    fireEvent.change(screen.getByLabelText(dialog.dateLabel), { target: { value: "2026-04-01" } });
    rerender(dialog.render(true, onSubmit));
    expect(amountField().value).toBe("77");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: dialog.saveLabel })));
    expect(onSubmit).toHaveBeenCalledWith(...dialog.saved);
  });
});
