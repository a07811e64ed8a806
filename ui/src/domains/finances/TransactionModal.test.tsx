import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { toUserMessage } from "../../errors/toUserMessage";
import type { FinanceCategory, FinanceTransaction, TransactionInput } from "./financeModel";
import { TransactionModal, type TransactionModalProps } from "./TransactionModal";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function category(id: string, values: Partial<FinanceCategory> = {}): FinanceCategory {
  return { id, gymId: "g", name: id, type: "income", isDefault: true, sortOrder: 1, archived: false, createdAt: "", ...values };
}

const categories = [
  category("membership"),
  category("services"),
  category("extra_class"),
  category("Merch", { isDefault: false, archived: true }),
  category("rent", { type: "expense" }),
];

const members = [
  { value: "m-1", label: "Ana Ruiz" },
  { value: "m-2", label: "bo@gym.test" },
];

function open(props: Partial<TransactionModalProps> = {}) {
  const onSubmit = vi.fn<(input: TransactionInput) => Promise<void>>(async () => {});
  const onSaveChanges = vi.fn<(changes: Partial<TransactionInput>) => Promise<void>>(async () => {});
  const onClose = vi.fn();
  render(
    <TransactionModal
      isOpen
      onClose={onClose}
      onSubmit={onSubmit}
      onSaveChanges={onSaveChanges}
      categories={categories}
      clientOptions={members}
      defaultCurrency="EUR"
      {...props}
    />,
  );
  return { onSubmit, onSaveChanges, onClose };
}

const field = (name: RegExp | string) => screen.getByLabelText(name) as HTMLInputElement;
const type = (name: RegExp | string, value: string) => fireEvent.change(field(name), { target: { value } });
const save = () => fireEvent.click(screen.getByRole("button", { name: "Save" }));
const optionTexts = (label: string) => Array.from((field(label) as unknown as HTMLSelectElement).options).map((o) => o.text);

describe("TransactionModal", () => {
  it("offers only live categories of the locked type and titles the dialog by it", () => {
    open({ lockedType: "income" });
    expect(screen.getByRole("dialog", { name: "Record income" })).toBeInTheDocument();
    expect(optionTexts("Category")).toEqual(["Membership", "Services", "Extra class"]);
  });

  it("keeps the amount as typed and an upper-case currency of three letters", () => {
    open({ lockedType: "income" });
    type(/^Amount/, "12a,5€");
    expect(field(/^Amount/).value).toBe("12a,5€");
    type("Currency", "usdx");
    expect(field("Currency").value).toBe("USD");
    expect(screen.getByLabelText("Amount (USD)")).toBeInTheDocument();
  });

  it("refuses an ambiguous amount and clears the error once the field changes", async () => {
    const { onSubmit } = open({ lockedType: "income" });
    type(/^Amount/, "1.234");
    save();
    const ambiguous = /could be thousands or decimals/;
    expect(await screen.findByText(ambiguous)).toBeInTheDocument();
    expect(onSubmit).not.toHaveBeenCalled();
    type(/^Amount/, "1234,5");
    expect(screen.queryByText(ambiguous)).not.toBeInTheDocument();
    save();
    await waitFor(() => expect(onSubmit).toHaveBeenCalledWith(expect.objectContaining({ amount: 1234.5, currency: "EUR" })));
  });

  it.each([
    ["1e3", /only digits and one decimal separator/],
    ["-5", /only digits and one decimal separator/],
    ["1000000001", /cannot be above 1,000,000,000/],
    ["0", /greater than zero/],
  ])("refuses the typed amount %j and says why", async (typed, reason) => {
    const { onSubmit } = open({ lockedType: "income" });
    type(/^Amount/, typed);
    save();
    expect(await screen.findByText(reason)).toBeInTheDocument();
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("refuses a two-letter currency on its field and saves nothing", async () => {
    const { onSubmit } = open({ lockedType: "income" });
    type(/^Amount/, "10");
    type("Currency", "eu");
    save();
    expect(await screen.findByText(/three-letter currency code/)).toBeInTheDocument();
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("edits an entry of an archived category on that category, and a save that changed nothing writes nothing", async () => {
    const entry: FinanceTransaction = {
      id: "t2", gymId: "g", categoryId: "Merch", amount: 1.234, currency: "EUR", description: null,
      clientId: null, recordedBy: "me", transactionDate: "2026-03-02", source: "manual", createdAt: "",
    };
    const { onSubmit, onSaveChanges, onClose } = open({ initial: entry });
    expect((field("Category") as unknown as HTMLSelectElement).value).toBe("Merch");
    type("Description", "  ");
    save();
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onSaveChanges).not.toHaveBeenCalled();
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("passes an edit's changed fields only, judged against the values it opened with", async () => {
    const entry: FinanceTransaction = {
      id: "t3", gymId: "g", categoryId: "membership", amount: 50, currency: "EUR", description: null,
      clientId: "m-1", recordedBy: "me", transactionDate: "2026-03-02", source: "manual", createdAt: "",
    };
    const { onSaveChanges } = open({ initial: entry });
    type("Description", "Day pass, cash");
    type(/^Amount/, "50");
    save();
    await waitFor(() => expect(onSaveChanges).toHaveBeenCalledWith({ description: "Day pass, cash" }));
  });

  it("shows the member select only for categories that take a member", () => {
    open({ lockedType: "income" });
    expect(optionTexts("Client")).toEqual(["No client", "Ana Ruiz", "bo@gym.test"]);
    fireEvent.change(field("Category"), { target: { value: "services" } });
    expect(screen.queryByLabelText("Client")).not.toBeInTheDocument();
  });

  it("saves an edited membership entry moved to services without its member", async () => {
    const entry: FinanceTransaction = {
      id: "t1", gymId: "g", categoryId: "membership", amount: 30, currency: "EUR", description: "March",
      clientId: "m-1", recordedBy: "me", transactionDate: "2026-03-01", source: "manual", createdAt: "",
    };
    const { onSaveChanges, onClose } = open({ initial: entry });
    expect(screen.getByRole("dialog", { name: "Edit transaction" })).toBeInTheDocument();
    expect((field("Client") as unknown as HTMLSelectElement).value).toBe("m-1");
    fireEvent.change(field("Category"), { target: { value: "services" } });
    save();
    await waitFor(() => expect(onSaveChanges).toHaveBeenCalledWith({ categoryId: "services", clientId: null }));
    expect(onClose).toHaveBeenCalled();
  });

  it("registers a member's payment on extra_class for that member, with the member select hidden", async () => {
    const { onSubmit } = open({ presetClientId: "m-2" });
    expect(screen.getByRole("dialog", { name: "Register a payment" })).toBeInTheDocument();
    expect(screen.queryByLabelText("Client")).not.toBeInTheDocument();
    expect((field("Category") as unknown as HTMLSelectElement).value).toBe("extra_class");
    type(/^Amount/, "15");
    save();
    await waitFor(() => expect(onSubmit).toHaveBeenCalledWith(expect.objectContaining({ categoryId: "extra_class", clientId: "m-2" })));
  });

  it("keeps the dialog open with a readable message when saving fails", async () => {
    const { onSubmit, onClose } = open({ lockedType: "expense" });
    vi.spyOn(console, "error").mockImplementation(() => {});
    const failure = new Error("SQLITE_BUSY: database is locked (Failed query: insert into gym_finances)");
    onSubmit.mockRejectedValueOnce(failure);
    type(/^Amount/, "80");
    save();
    const alert = await screen.findByText(/./, { selector: "p[role=alert]" });
    expect(alert.textContent).toBe(toUserMessage(failure));
    expect(alert.textContent).not.toMatch(/insert|SQLITE/i);
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog", { name: "Record expense" })).toBeInTheDocument();
  });
});
