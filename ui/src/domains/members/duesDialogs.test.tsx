import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi, type Mock } from "vitest";
import type { FinanceCategory } from "../finances/financeModel";
import { duesPlanFixture } from "./clientRowFixture";
import { DuesPlanModal, type DuesPlanModalProps } from "./DuesPlanModal";
import type { DuesPlan } from "./duesArithmetic";
import { DuesRefusalError } from "./memberErrors";
import { RegisterDuesPaymentModal, type RegisterDuesPaymentModalProps } from "./RegisterDuesPaymentModal";
import { i18n } from "../../i18n";

afterEach(cleanup);

function category(id: string, patch: Partial<FinanceCategory> = {}): FinanceCategory {
  return { id, gymId: "g-1", name: id, type: "income", isDefault: false, sortOrder: 1, archived: false, createdAt: "", ...patch };
}

const categories = [
  category("rent", { type: "expense", isDefault: true, name: "rent" }),
  category("extra"),
  category("membership", { isDefault: true, name: "membership" }),
];

const amountField = () => screen.getByRole("textbox", { name: /^Amount/ }) as HTMLInputElement;
const type = (field: HTMLElement, value: string) => fireEvent.change(field, { target: { value } });
const click = (name: string) => act(async () => fireEvent.click(screen.getByRole("button", { name })));

function renderPlanModal(props: { plan?: DuesPlan | null; categories?: FinanceCategory[]; onSubmit?: Mock<DuesPlanModalProps["onSubmit"]> } = {}) {
  const onSubmit = props.onSubmit ?? vi.fn<DuesPlanModalProps["onSubmit"]>(async () => {});
  const onSaveChanges = vi.fn<NonNullable<DuesPlanModalProps["onSaveChanges"]>>(async () => {});
  const onClose = vi.fn();
  render(
    <DuesPlanModal
      open
      onClose={onClose}
      onSubmit={onSubmit}
      onSaveChanges={onSaveChanges}
      plan={props.plan ?? null}
      defaultCurrency="EUR"
      categories={props.categories ?? categories}
    />,
  );
  return { onSubmit, onSaveChanges, onClose };
}

describe("DuesPlanModal", () => {
  it.each<[string, number | RegExp]>([
    ["1.234", /could be thousands or decimals/],
    ["0", /^Enter an amount greater than zero\.$/],
    ["1e3", /only digits and one decimal separator/],
    ["-5", /only digits and one decimal separator/],
    ["1.2345", /at most two decimals/],
    ["25,5", 25.5],
  ])("amount %j is read as %s", async (text, amount) => {
    const { onSubmit, onClose } = renderPlanModal();
    type(amountField(), text);
    await click("Save");
    if (amount instanceof RegExp) {
      expect(screen.getByText(amount)).toBeInTheDocument();
      expect(onSubmit).not.toHaveBeenCalled();
      expect(onClose).not.toHaveBeenCalled();
    } else {
      expect(onSubmit).toHaveBeenCalledWith(expect.objectContaining({ amount, currency: "EUR", period: "monthly" }), "membership", true);
      expect(onClose).toHaveBeenCalled();
    }
  });

  it("keeps the amount as typed, and upper-cases a currency of at most 3 letters", async () => {
    const { onSubmit } = renderPlanModal();
    type(amountField(), "-12a,5x");
    expect(amountField().value).toBe("-12a,5x");
    type(amountField(), "12,5");
    const currency = screen.getByRole("textbox", { name: "Currency" }) as HTMLInputElement;
    type(currency, "usdx");
    expect(currency.value).toBe("USD");
    type(currency, "eur");
    expect(currency.value).toBe("EUR");
    fireEvent.change(screen.getByRole("combobox", { name: "Billed every" }), { target: { value: "yearly" } });
    await click("Save");
    expect(onSubmit).toHaveBeenCalledWith(expect.objectContaining({ amount: 12.5, currency: "EUR", period: "yearly" }), "membership", true);
  });

  it.each(["", "EU"])("refuses the currency %j on its field and saves nothing", async (code) => {
    const { onSubmit } = renderPlanModal();
    type(amountField(), "30");
    type(screen.getByRole("textbox", { name: "Currency" }), code);
    await click("Save");
    expect(screen.getByText(/three-letter currency code/)).toBeInTheDocument();
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it.each([1.234, 0.0000001, 45.5])("an edited plan of %d sends its period alone, the pre-filled amount untouched", async (amount) => {
    const { onSubmit, onSaveChanges } = renderPlanModal({ plan: duesPlanFixture("p-1", { amount, currency: "EUR", period: "monthly" }) });
    fireEvent.change(screen.getByRole("combobox", { name: "Billed every" }), { target: { value: "weekly" } });
    await click("Save");
    expect(onSaveChanges).toHaveBeenCalledWith({ period: "weekly" });
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("starts a new plan on the gym's today", () => {
    vi.useFakeTimers({ now: Date.parse("2026-04-01T01:00:00Z"), toFake: ["Date"] });
    try {
      render(
        <DuesPlanModal open onClose={() => {}} onSubmit={async () => {}} plan={null} defaultCurrency="EUR" categories={categories} timeZone="America/Argentina/Buenos_Aires" />,
      );
      expect((screen.getByLabelText("Cycle starts on") as HTMLInputElement).value).toBe("2026-03-31");
    } finally {
      vi.useRealTimers();
    }
  });

  it("keeps what was typed when the member list reloads an equal plan", () => {
    const plan = duesPlanFixture("p-1", { amount: 30 });
    const props = { open: true, onClose: () => {}, onSubmit: async () => {}, defaultCurrency: "EUR", categories };
    const { rerender } = render(<DuesPlanModal {...props} plan={plan} />);
    type(amountField(), "35");
    rerender(<DuesPlanModal {...props} plan={{ ...plan }} />);
    expect(amountField().value).toBe("35");
  });

  it("keeps the typed amount when another device's period change of the plan arrives, and sends the amount alone", async () => {
    const plan = duesPlanFixture("p-1", { amount: 30, period: "monthly" });
    const onSaveChanges = vi.fn(async () => {});
    const props = { open: true, onClose: () => {}, onSubmit: async () => {}, onSaveChanges, defaultCurrency: "EUR", categories };
    const { rerender } = render(<DuesPlanModal {...props} plan={plan} />);
    type(amountField(), "77");
    rerender(<DuesPlanModal {...props} plan={{ ...plan, period: "weekly" }} />);
    expect(amountField().value).toBe("77");
    expect(screen.getByRole("combobox", { name: "Billed every" })).toHaveValue("weekly");
    await click("Save");
    expect(onSaveChanges).toHaveBeenCalledWith({ amount: 77 });
  });

  it("records the first payment only while the box stays checked", async () => {
    const { onSubmit } = renderPlanModal();
    type(amountField(), "30");
    fireEvent.click(screen.getByRole("checkbox", { name: "Record the first payment now" }));
    await click("Save");
    expect(onSubmit).toHaveBeenCalledWith(expect.objectContaining({ amount: 30 }), null, false);
  });

  it("without a live income category offers no first payment and still saves the plan", async () => {
    const { onSubmit } = renderPlanModal({ categories: [category("old", { archived: true }), category("rent", { type: "expense" })] });
    const box = screen.getByRole("checkbox", { name: "Record the first payment now" });
    expect(box).not.toBeChecked();
    expect(box).toBeDisabled();
    expect(screen.getByText("Add an income category in Finances to record the first payment here.")).toBeInTheDocument();
    type(amountField(), "30");
    await click("Save");
    expect(onSubmit).toHaveBeenCalledWith(expect.objectContaining({ amount: 30 }), null, true);
  });

  it("editing starts from the plan, shows no first-payment box and never asks for a first payment", async () => {
    const plan = duesPlanFixture("p-1", { amount: 19.99, currency: "USD", period: "quarterly", cycleStart: "2026-02-01" });
    const { onSubmit, onSaveChanges, onClose } = renderPlanModal({ plan });
    expect(screen.getByRole("heading", { name: "Edit dues" })).toBeInTheDocument();
    expect(screen.queryByRole("checkbox")).toBeNull();
    expect(amountField().value).toBe("19.99");
    await click("Save");
    // Nothing changed: nothing is written, and the dialog closes as saved.
    expect(onClose).toHaveBeenCalled();
    expect(onSaveChanges).not.toHaveBeenCalled();
    type(amountField(), "21");
    await click("Save");
    expect(onSaveChanges).toHaveBeenCalledWith({ amount: 21 });
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("asks for a cycle start when it is cleared", async () => {
    const { onSubmit } = renderPlanModal();
    type(amountField(), "30");
    type(screen.getByLabelText("Cycle starts on"), "");
    await click("Save");
    expect(screen.getByText("Pick the day the cycle starts.")).toBeInTheDocument();
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it.each([
    [new DuesRefusalError("dues_plan_removal_syncing"), "The previous plan is still being removed. Try again in a few seconds, once it has synced."],
    [new DuesRefusalError("dues_cycle_start_after_paid_through"), "The cycle cannot start after a period this member already paid for."],
    [new TypeError("Failed to fetch"), "Couldn't reach the server. Check your connection and try again."],
  ])("a refused save (%s) shows its text and keeps the dialog and the input", async (error, text) => {
    const onSubmit = vi.fn<DuesPlanModalProps["onSubmit"]>(async () => {
      throw error;
    });
    const { onClose } = renderPlanModal({ onSubmit });
    type(amountField(), "42");
    await click("Save");
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(onClose).not.toHaveBeenCalled();
    expect(amountField().value).toBe("42");
    expect(screen.getByRole("button", { name: "Save" })).toBeEnabled();
    expect(screen.getByRole("button", { name: "Cancel" })).toBeEnabled();
  });
});

function renderPaymentModal(props: { categories?: FinanceCategory[]; onSubmit?: Mock<RegisterDuesPaymentModalProps["onSubmit"]> } = {}) {
  const onSubmit = props.onSubmit ?? vi.fn<RegisterDuesPaymentModalProps["onSubmit"]>(async () => {});
  const onClose = vi.fn();
  render(
    <RegisterDuesPaymentModal
      open
      onClose={onClose}
      onSubmit={onSubmit}
      plan={duesPlanFixture("p-1", { amount: 30, currency: "EUR" })}
      categories={props.categories ?? categories}
      settlesDate="2026-03-10"
    />,
  );
  return { onSubmit, onClose };
}

describe("RegisterDuesPaymentModal", () => {
  it("starts on the fee, the membership category and today, and hands the payment over", async () => {
    vi.useFakeTimers({ toFake: ["Date"], now: new Date(2026, 4, 6, 12) });
    try {
      const { onSubmit, onClose } = renderPaymentModal();
      expect(screen.getByText(/This settles the period due on .*2026/)).toBeInTheDocument();
      const select = screen.getByRole("combobox", { name: "Category" }) as HTMLSelectElement;
      expect([...select.options].map((o) => o.value)).toEqual(["extra", "membership"]);
      expect(select.value).toBe("membership");
      expect(amountField().value).toBe("30.00");
      type(amountField(), "27,5");
      await click("Register payment");
      expect(onSubmit).toHaveBeenCalledWith({ categoryId: "membership", amount: 27.5, transactionDate: "2026-05-06" });
      expect(onClose).toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });

  it("a cleared paid-on date or a missing category registers nothing", async () => {
    const { onSubmit } = renderPaymentModal({ categories: [] });
    type(screen.getByLabelText("Paid on"), "");
    await click("Register payment");
    expect(screen.getByText("Pick a date.")).toBeInTheDocument();
    expect(screen.getByText("Pick a category for this payment.")).toBeInTheDocument();
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it.each([
    [new DuesRefusalError("dues_plan_paused"), "This client's dues plan is paused. Resume it before registering a payment."],
    [new DuesRefusalError("dues_plan_missing"), "This client no longer has a dues plan. Set one up before registering a payment."],
    [new TypeError("Failed to fetch"), "Couldn't reach the server. Check your connection and try again."],
  ])("a refused payment (%s) is explained and the dialog stays open", async (error, text) => {
    const { onClose } = renderPaymentModal({
      onSubmit: vi.fn<RegisterDuesPaymentModalProps["onSubmit"]>(async () => {
        throw error;
      }),
    });
    await click("Register payment");
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Register payment" })).toBeEnabled();
  });
});

describe("the pre-filled fee in the language's own decimal sign", () => {
  afterEach(async () => {
    cleanup();
    await act(() => i18n.changeLanguage("en"));
  });

  it.each([
    ["es", "45,50"],
    ["it", "45,50"],
    ["en", "45.50"],
  ])("in %s the payment and the plan open on %s, and an untouched payment registers the fee", async (language, text) => {
    await act(() => i18n.changeLanguage(language));
    const onSubmit = vi.fn<RegisterDuesPaymentModalProps["onSubmit"]>(async () => {});
    const plan = duesPlanFixture("p-1", { amount: 45.5, currency: "EUR" });
    const { unmount } = render(
      <RegisterDuesPaymentModal open onClose={() => {}} onSubmit={onSubmit} plan={plan} categories={categories} settlesDate="2026-03-10" />,
    );
    const field = () => screen.getAllByRole("textbox")[0] as HTMLInputElement;
    expect(field().value).toBe(text);
    await act(async () => fireEvent.submit(field().closest("form")!));
    expect(onSubmit).toHaveBeenCalledWith(expect.objectContaining({ amount: 45.5 }));
    unmount();
    render(<DuesPlanModal open onClose={() => {}} onSubmit={vi.fn()} plan={plan} defaultCurrency="EUR" categories={categories} />);
    expect(field().value).toBe(text);
  });
});
