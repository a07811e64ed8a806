// The series dialog left open on one device while the other device changes the series and one of its classes.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { startTwoDevices, type TwoDevices } from "../../../test/twoDevices";
import { ClassSeriesModal } from "./ClassSeriesModal";

type Loaded = { classes: typeof import("./classStore"); dates: typeof import("./classDates") };

let devices: TwoDevices<Loaded>;

const storeOf = (which: "a" | "b") =>
  devices[which].loaded.classes.createClassStore({
    role: () => "admin",
    syncAfterWrite: async () => {},
    backend: devices[which].client,
    scheduleAfterUndoWindow: () => undefined,
  });

beforeAll(async () => {
  devices = await startTwoDevices("series-dialog-test", "correct horse 54", "KORVANE_SERIES_DIALOG_TEST_BACKEND_PORT", async () => ({
    classes: await import("./classStore"),
    dates: await import("./classDates"),
  }));
}, 180_000);

afterEach(cleanup);

afterAll(async () => {
  await devices?.stop();
}, 60_000);

describe("a series' dialog open on device B", () => {
  it("moves the series and its classes to B's time, and A's room and A's notes on one class stand everywhere", async () => {
    const { a, b, gymId } = devices;
    const { dates } = a.loaded;
    const onA = storeOf("a");
    const onB = storeOf("b");
    const seriesId = await devices.seeded("gym_class_templates", {
      name: "Spin",
      day_of_week: 2,
      start_time: "10:00",
      duration_min: 45,
      location: "Room A",
      is_active: true,
      class_type: "group",
    });
    const weeks = [7, 14].map((days) => dates.addDaysToDateKey(dates.weekStartMonday(new Date()), days));
    await onA.getState().loadTemplates(gymId);
    for (const week of weeks) await onA.getState().ensureWeekInstances(gymId, dates.dateKeyToLocalDate(week));
    await devices.syncBoth();
    await b.service.sync();
    const classIds = (await b.rows("SELECT id FROM gym_class_instances WHERE template_id = ? ORDER BY date", [seriesId])).map((row) => String(row.id));
    expect(classIds).toHaveLength(2);

    await onB.getState().loadTemplates(gymId);
    const series = onB.getState().templates.find((template) => template.id === seriesId);
    render(
      <ClassSeriesModal
        isOpen
        template={series ?? null}
        instructors={[]}
        onClose={() => {}}
        onSubmit={async () => {
          throw new Error("an edit must not be saved as a new class");
        }}
        onSaveChanges={(changes) => onB.getState().updateTemplate(seriesId, changes)}
      />,
    );
    fireEvent.change(screen.getByLabelText("Start time"), { target: { value: "18:00" } });

    await onA.getState().loadTemplates(gymId);
    await onA.getState().updateTemplate(seriesId, { location: "Room B" });
    await onA.getState().updateInstance(classIds[0], { notes: "Bring water" });
    await a.service.sync();
    await b.service.sync();
    expect(await b.rows("SELECT location FROM gym_class_templates WHERE id = ?", [seriesId])).toEqual([{ location: "Room B" }]);

    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(async () =>
      expect(await b.rows("SELECT start_time FROM gym_class_templates WHERE id = ?", [seriesId])).toEqual([{ start_time: "18:00" }]),
    );
    await devices.syncBoth();

    const seriesRow = { start_time: "18:00", location: "Room B" };
    const classRows = [
      { id: classIds[0], start_time: "18:00", location: "Room B", notes: "Bring water" },
      { id: classIds[1], start_time: "18:00", location: "Room B", notes: null },
    ];
    expect(await devices.onServer("gym_class_templates", "start_time, location", seriesId)).toEqual([seriesRow]);
    for (const id of classIds) {
      const expected = classRows.find((row) => row.id === id);
      expect(await devices.onServer("gym_class_instances", "id, start_time, location, notes", id)).toEqual([expected]);
      expect(await devices.onBothMirrors("gym_class_instances", "id, start_time, location, notes", id)).toEqual([
        [{ ...expected, pending_sync: 0 }],
        [{ ...expected, pending_sync: 0 }],
      ]);
    }
    expect(await devices.onBothMirrors("gym_class_templates", "start_time, location", seriesId)).toEqual([
      [{ ...seriesRow, pending_sync: 0 }],
      [{ ...seriesRow, pending_sync: 0 }],
    ]);
  });
});
