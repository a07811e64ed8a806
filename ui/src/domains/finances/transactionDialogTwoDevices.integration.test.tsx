// The entry dialog left open on one device while the other device's change to the same entry arrives.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { must, startTwoDevices, type TwoDevices } from "../../../test/twoDevices";
import { TransactionModal } from "./TransactionModal";

type Loaded = { finances: typeof import("./financeStore") };

let devices: TwoDevices<Loaded>;
let incomeCategory: string;

const storeOf = (which: "a" | "b") => devices[which].loaded.finances.createFinanceStore({ sync: { syncAfterWrite: async () => {} } });

beforeAll(async () => {
  devices = await startTwoDevices("entry-dialog-test", "correct horse 53", "KORVANE_ENTRY_DIALOG_TEST_BACKEND_PORT", async () => ({
    finances: await import("./financeStore"),
  }));
  const rows = (await must(
    devices.server.from("finance_categories").select("id").eq("gym_id", devices.gymId).eq("type", "income").eq("name", "other_income"),
  )) as { id: string }[];
  incomeCategory = rows[0].id;
}, 180_000);

afterEach(cleanup);

afterAll(async () => {
  await devices?.stop();
}, 60_000);

describe("an entry's dialog open on device B", () => {
  it("saves only B's description, and A's amount pulled meanwhile stands everywhere", async () => {
    const { a, b } = devices;
    const id = await devices.seeded("gym_finances", {
      category_id: incomeCategory,
      amount: 50,
      currency: "EUR",
      description: null,
      recorded_by: a.userId,
      transaction_date: "2026-03-02",
    });
    const onB = storeOf("b");
    await onB.getState().loadCategories(devices.gymId);
    await onB.getState().loadTransactions(devices.gymId, new Date(Date.UTC(2026, 2, 1)));
    const entry = onB.getState().transactions.find((t) => t.id === id);
    expect(entry?.amount).toBe(50);
    render(
      <TransactionModal
        isOpen
        onClose={() => {}}
        onSubmit={async () => {
          throw new Error("an edit must not be saved as a whole entry");
        }}
        onSaveChanges={(changes) => onB.getState().updateTransaction(id, changes)}
        categories={onB.getState().categories}
        initial={entry}
        clientOptions={[]}
        defaultCurrency="EUR"
      />,
    );
    fireEvent.change(screen.getByLabelText("Description"), { target: { value: "Day pass, cash" } });

    await storeOf("a").getState().updateTransaction(id, { amount: 57 });
    await a.service.sync();
    await b.service.sync();
    expect(await b.rows("SELECT amount FROM gym_finances WHERE id = ?", [id])).toEqual([{ amount: 57 }]);

    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(async () => expect(await b.rows("SELECT description FROM gym_finances WHERE id = ?", [id])).toEqual([{ description: "Day pass, cash" }]));
    await devices.syncBoth();

    const expected = { amount: 57, description: "Day pass, cash" };
    expect(await devices.onServer("gym_finances", "amount, description", id)).toEqual([expected]);
    expect(await devices.onBothMirrors("gym_finances", "amount, description", id)).toEqual([
      [{ ...expected, pending_sync: 0 }],
      [{ ...expected, pending_sync: 0 }],
    ]);
  });
});
