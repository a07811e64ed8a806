// A change dropped because its row is gone from the server, over two real mirrors and the local backend: the notice names the record, outlasts a restart and speaks the user's language.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { joinAsStaff } from "../../test/gymPeople";
import { must, startTwoDevices, type TwoDevices } from "../../test/twoDevices";
import type { SyncStack } from "../../test/syncStack";
import { SyncStatusProvider } from "../components/syncStatus";
import { i18n } from "../i18n";
import { SyncIssuesDrawer } from "./SyncIssuesDrawer";
import { SyncPill } from "./SyncPill";

let devices: TwoDevices;
let gymId: string;
let incomeCategory: string;

beforeAll(async () => {
  devices = await startTwoDevices("removed-notice-test", "correct horse 1", "KORVANE_REMOVED_NOTICE_TEST_BACKEND_PORT");
  gymId = devices.gymId;
  await must(devices.member.client.from("profiles").update({ full_name: "Ada Lovelace" }).eq("id", devices.member.id).select("id"));
  const categories = (await must(
    devices.server.from("finance_categories").select("id").eq("gym_id", gymId).eq("type", "income").limit(1),
  )) as { id: string }[];
  incomeCategory = categories[0].id;
  await devices.syncBoth();
}, 180_000);

afterAll(async () => {
  await devices?.stop();
}, 60_000);

afterEach(async () => {
  cleanup();
  await act(() => i18n.changeLanguage("en"));
});

const pastUndoWindow = () => Math.floor(Date.now() / 1000) - 60;

/** Removed by A's delete, or for records A's device never deletes itself, on the server in A's name. */
type Removal = (id: string) => Promise<void>;

const deletedOnA: (table: string) => Removal = (table) => async (id) => {
  await devices.a.sql(`UPDATE ${table} SET deleted_at = ?, pending_sync = 1 WHERE id = ?`, [pastUndoWindow(), id]);
  await devices.a.service.sync();
};

/** A removes the record; B, offline meanwhile, changes its stale copy and then syncs. */
async function removedWhileEditedOffline(table: string, seed: Record<string, unknown>, editOnB: string, remove = deletedOnA(table)): Promise<string> {
  const id = await devices.seeded(table, seed);
  devices.b.network.up = false;
  try {
    await remove(id);
    await devices.b.sql(`UPDATE ${table} SET ${editOnB}, pending_sync = 1 WHERE id = ?`, [id]);
  } finally {
    devices.b.network.up = true;
  }
  await devices.b.service.sync();
  return id;
}

function showShell(stack: SyncStack) {
  render(
    <SyncStatusProvider store={stack.status}>
      <SyncPill collapsed={false} onOpen={() => {}} />
      <SyncIssuesDrawer isOpen onClose={() => {}} />
    </SyncStatusProvider>,
  );
}

const pillLabel = () => screen.getByRole("button", { name: /^(Sync status|Stato della sincronizzazione)/ }).getAttribute("aria-label");

describe("the notice of a change dropped because its record was removed on another device", () => {
  it("names the member, outlasts a restart, reads in Italian with the pill at attention, and goes once dismissed", async () => {
    const planId = await removedWhileEditedOffline(
      "gym_member_billing",
      { profile_id: devices.member.id, amount: 60, currency: "EUR", period: "monthly", cycle_start: "2026-03-01" },
      "amount = 66",
    );
    expect(await devices.b.rows("SELECT id FROM gym_member_billing WHERE id = ?", [planId])).toEqual([]);

    const b = await devices.restart("b");
    await waitFor(() => expect(b.status.getState().removedElsewhere.map((r) => r.rowId)).toEqual([planId]));
    expect(await b.modules.local.countUnsyncedLocalRows()).toBe(0);

    await act(() => i18n.changeLanguage("it"));
    showShell(b);
    const notice = await screen.findByTestId("sync-removed-elsewhere");
    expect(within(notice).getAllByRole("paragraph").map((line) => line.textContent)).toEqual([
      "Quote dei clienti",
      "Ada Lovelace",
      "È stato eliminato su un altro computer, quindi la tua modifica non è stata conservata.",
    ]);
    await waitFor(() => expect(pillLabel()).toMatch(/Richiede attenzione/));

    fireEvent.click(within(notice).getByRole("button", { name: "Ignora" }));
    await waitFor(() => expect(screen.queryByTestId("sync-removed-elsewhere")).toBeNull());
    await waitFor(() => expect(pillLabel()).not.toMatch(/Richiede attenzione/));
    cleanup();

    const again = await devices.restart("b");
    await again.status.getState().refreshDeadLetters();
    expect(again.status.getState().removedElsewhere).toEqual([]);
  });

  it.each([
    {
      what: "a class series by its name, weekday and time",
      table: "gym_class_templates",
      seed: () => ({ name: "Spin", day_of_week: 2, start_time: "07:30", duration_min: 45, class_type: "group" }),
      edit: "start_time = '08:00'",
      label: { name: "Spin", weekday: 3, time: "08:00" },
      shown: "Spin · Wednesday 08:00",
    },
    {
      what: "one class by its name, date and time",
      table: "gym_class_instances",
      seed: () => ({ name: "Yoga", date: "2026-03-09", start_time: "18:30", duration_min: 60 }),
      edit: "notes = 'Bring mats'",
      label: { name: "Yoga", date: "2026-03-09", time: "18:30" },
      shown: "Yoga · 3/9/2026 18:30",
    },
    {
      what: "a transaction by its description, amount and date",
      table: "gym_finances",
      seed: () => ({
        category_id: incomeCategory,
        amount: 57,
        currency: "EUR",
        description: "Day pass",
        recorded_by: devices.a.userId,
        transaction_date: "2026-03-02",
      }),
      edit: "amount = 60",
      label: { name: "Day pass", amount: 60, currency: "EUR", date: "2026-03-02" },
      shown: "Day pass · €60 · 3/2/2026",
    },
    {
      what: "a patient by their name",
      table: "gym_service_patients",
      seed: () => ({ full_name: "Grace Hopper", phone: "555-0100" }),
      edit: "phone = '555-0199'",
      remove: async (id: string) => {
        expect(await must(devices.server.rpc("discard_unused_patient", { p_patient_id: id }))).toBe(true);
      },
      label: { name: "Grace Hopper" },
      shown: "Grace Hopper",
    },
  ])("names $what", async ({ table, seed, edit, remove, label, shown }) => {
    const id = await removedWhileEditedOffline(table, seed(), edit, remove);
    const b = devices.b;
    await b.status.getState().refreshDeadLetters();
    const notice = b.status.getState().removedElsewhere.find((r) => r.rowId === id);
    expect(notice).toMatchObject({ table, reason: "removed", label });
    showShell(b);
    const item = (await screen.findAllByTestId("sync-removed-elsewhere")).find((li) => li.textContent?.includes(shown.split(" · ")[0]));
    expect(item).toHaveTextContent(shown);
    await b.status.getState().dismissRemovedElsewhere(table, id);
  });
});

describe("a change of a record this user may no longer reach", () => {
  it("says so instead of saying it was removed", async () => {
    const { a, b, server } = devices;
    const entryId = await devices.seeded("gym_finances", {
      category_id: incomeCategory,
      amount: 20,
      currency: "EUR",
      description: "Locker rent",
      recorded_by: a.userId,
      transaction_date: "2026-03-05",
    });
    b.network.up = false;
    await b.sql("UPDATE gym_finances SET amount = 25, pending_sync = 1 WHERE id = ?", [entryId]);
    const rejoinAs = async (role: "admin" | "practitioner") => {
      await must(server.from("gym_memberships").delete().eq("gym_id", gymId).eq("profile_id", devices.admin.id).select("id"));
      await joinAsStaff(server, devices.admin, gymId, role);
    };
    // A role never changes in place: the administrator leaves and comes back as a practitioner.
    await rejoinAs("practitioner");
    try {
      b.network.up = true;
      await b.service.sync();
      await b.status.getState().refreshDeadLetters();
      expect(b.status.getState().removedElsewhere.find((r) => r.rowId === entryId)).toMatchObject({
        table: "gym_finances",
        reason: "hidden",
        label: { name: "Locker rent", amount: 25 },
      });
      expect((await devices.onServer("gym_finances", "amount", entryId))).toEqual([{ amount: 20 }]);
      showShell(b);
      expect(await screen.findByTestId("sync-removed-elsewhere")).toHaveTextContent(
        "You no longer have access to it here, so your change to it was not kept.",
      );
    } finally {
      await rejoinAs("admin");
    }
  });
});
