// Every money field of the services forms answers each typed amount the way the rest of the app does.
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TYPED_AMOUNT_CASES, type TypedAmountCase } from "../../../test/typedAmounts";
import en from "../../i18n/en.json";
import { RegisterServicePaymentModal } from "./packs/RegisterServicePaymentModal";
import { SellPackModal } from "./packs/SellPackModal";
import { ServiceModal } from "./catalogue/ServiceModal";
import { initialServicesData, servicesStore } from "./servicesStore";
import { emptySnapshot } from "./snapshotFixture";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  servicesStore.setState(initialServicesData());
});

function refusalText(refusal: string): string {
  const text = (en.money.refusal as Record<string, string>)[refusal]!;
  return text.replace("{{max}}", "1,000,000,000");
}

// A price may be zero (a free service or a gift pack); every other answer is the app's.
const asPrice = (entry: TypedAmountCase): TypedAmountCase =>
  "refusal" in entry && entry.refusal === "notPositive" ? { text: entry.text, saved: 0 } : entry;

const snapshot = emptySnapshot({ currency: "USD", incomeCategories: [{ id: "c1", name: "services", isDefault: true }] });

interface Field {
  name: string;
  cases: readonly TypedAmountCase[];
  /** Types the text into the field's form and submits it; gives the amount saved, if any. */
  submit(text: string): Promise<number | undefined>;
}

const FIELDS: Field[] = [
  {
    name: "the service payment's amount",
    cases: TYPED_AMOUNT_CASES,
    async submit(text) {
      const onSubmit = vi.fn(async (_payment: { amount: number }) => {});
      render(
        <RegisterServicePaymentModal
          isOpen
          onClose={() => {}}
          subject="Massage — Ana"
          defaultAmount={40}
          currency="USD"
          categories={snapshot.incomeCategories}
          role="owner"
          timezone="UTC"
          onSubmit={onSubmit}
        />,
      );
      fireEvent.change(screen.getByLabelText("Amount (USD)"), { target: { value: text } });
      fireEvent.click(screen.getByRole("button", { name: "Register" }));
      return onSubmit.mock.calls[0]?.[0].amount;
    },
  },
  {
    name: "the pack's price",
    cases: TYPED_AMOUNT_CASES.map(asPrice),
    async submit(text) {
      const sellPack = vi.fn(async (_sale: { price: number }) => "pack-1");
      servicesStore.setState({ sellPack });
      render(<SellPackModal isOpen onClose={() => {}} snapshot={snapshot} patientId="pat-1" />);
      fireEvent.change(screen.getByLabelText("Price (USD)"), { target: { value: text } });
      fireEvent.click(screen.getByRole("button", { name: "Sell pack" }));
      return sellPack.mock.calls[0]?.[0].price;
    },
  },
  {
    name: "the service's price",
    cases: TYPED_AMOUNT_CASES.map(asPrice),
    async submit(text) {
      const saveService = vi.fn(async (_input: { price: number }) => "svc-1");
      servicesStore.setState({ saveService });
      render(<ServiceModal isOpen onClose={() => {}} snapshot={snapshot} serviceId={null} />);
      const form = within(screen.getByRole("dialog"));
      fireEvent.change(form.getByLabelText("Name"), { target: { value: "Massage" } });
      fireEvent.change(form.getByLabelText("Price per session (USD)"), { target: { value: text } });
      fireEvent.click(form.getByRole("button", { name: "Save" }));
      return saveService.mock.calls[0]?.[0].price;
    },
  },
];

describe.each(FIELDS)("$name", ({ cases, submit }) => {
  it.each(cases)("answers $text", async (entry) => {
    const saved = await submit(entry.text);
    if ("saved" in entry) {
      expect(saved).toBe(entry.saved);
    } else {
      expect(saved).toBeUndefined();
      expect(await screen.findByText(refusalText(entry.refusal))).toBeInTheDocument();
    }
  });
});
