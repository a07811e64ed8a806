// The classes screen over the real SQL plugin, on a Wednesday.
import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { flushSync } from "react-dom";
import { MemoryRouter } from "react-router";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import type { Gym } from "../../backend/mappers";
import { createIdleSyncStatus, SyncStatusProvider } from "../../components/syncStatus";
import { ToastProvider } from "../../components/toasts";
import { classInstanceId, getDatabase, initializeDatabase } from "../../lib/db";
import { gymStore, INITIAL_GYM_STATE } from "../../session/gym/gymStore";
import { syncService } from "../../sync/engine/syncService";
import { classStore, INITIAL_CLASS_STATE } from "./classStore";
import Classes from "./Classes";

useFreshLocalDatabase();
// Every read goes through the SQL driver process, which is slow when the whole suite runs at once.
configure({ asyncUtilTimeout: 10_000 });

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "gym-1";
const gym: Gym = { id: GYM, name: "Gym", currency: "EUR", practitionersCanCollectPayments: false, isPublic: false, createdAt: "", updatedAt: "" };
const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select<Record<string, unknown>>(query, values);

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(2026, 11, 16, 9, 0));
  vi.spyOn(syncService, "syncAfterWrite").mockResolvedValue();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  for (const table of ["gym_class_templates", "gym_class_instances", "gym_class_bookings"]) await sql(`DELETE FROM ${table}`);
  gymStore.setState({
    ...INITIAL_GYM_STATE,
    gym,
    membership: { id: "ms", gymId: GYM, profileId: "me", role: "owner", status: "active", joinedAt: "", createdAt: "", updatedAt: "" },
    loaded: true,
  });
  classStore.setState({ ...INITIAL_CLASS_STATE });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

let syncStatus = createIdleSyncStatus();

function renderScreen(state?: unknown) {
  syncStatus = createIdleSyncStatus();
  render(
    <SyncStatusProvider store={syncStatus}>
      <MemoryRouter initialEntries={[{ pathname: "/classes", state }]}>
        <ToastProvider>
          <Classes />
        </ToastProvider>
      </MemoryRouter>
    </SyncStatusProvider>,
  );
}

async function insertSeries(id: string, day: number, name = "Yoga") {
  await sql(
    "INSERT INTO gym_class_templates (id, gym_id, name, day_of_week, start_time, duration_min, location, is_active, class_type, created_at, updated_at, pending_sync) " +
      "VALUES (?, ?, ?, ?, '18:00', 60, 'Room 1', 1, 'group', 1, 1, 0)",
    [id, GYM, name, day],
  );
}

const column = (day: string) => screen.getByRole("region", { name: day });

describe("classes screen", () => {
  it.each([
    [{ create: true }, "dialog"],
    [{ tab: "bookings" }, "bookings"],
    [{ tab: "agenda" }, "week"],
    [undefined, "week"],
  ])("opens with route state %o on the %s view", async (state, view) => {
    renderScreen(state);
    await waitFor(() => expect(classStore.getState().instancesByWeek["2026-12-14"]).toBeDefined());
    expect(screen.queryByRole("dialog") !== null).toBe(view === "dialog");
    expect(screen.getByRole("tab", { name: /Bookings/ })).toHaveAttribute("aria-selected", String(view === "bookings"));
  });

  it("materialises the shown week from today on and offers no add-missing for a past week", async () => {
    await insertSeries("mon", 0, "Monday yoga");
    await insertSeries("fri", 4, "Friday spin");
    renderScreen();
    expect(await within(column("Friday")).findByText("Friday spin")).toBeInTheDocument();
    expect(within(column("Monday")).getByText("No classes on this day.")).toBeInTheDocument();
    expect(within(column("Wednesday")).getByText("Today")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /missing/ })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Previous" }));
    expect(await screen.findByText("Week of 12/7/2026")).toBeInTheDocument();
    await waitFor(() => expect(classStore.getState().instancesByWeek["2026-12-07"]).toEqual([]));
    expect(screen.queryByRole("button", { name: /missing/ })).toBeNull();
  });

  it("refuses a one-off class on a day already past in this week and creates it on next week's page", async () => {
    renderScreen();
    await waitFor(() => expect(classStore.getState().instancesByWeek["2026-12-14"]).toBeDefined());
    const create = async () => {
      fireEvent.click(screen.getByRole("button", { name: "New class" }));
      const dialog = await screen.findByRole("dialog");
      fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: "  Open mat  " } });
      fireEvent.click(within(dialog).getByLabelText(/Repeat every week/));
      fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
      return dialog;
    };
    const dialog = await create();
    expect(await within(dialog).findByRole("alert")).toHaveTextContent("That day has already passed.");
    expect(await rows("SELECT id FROM gym_class_instances")).toEqual([]);
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));

    fireEvent.click(screen.getByRole("button", { name: "Next week" }));
    await waitFor(() => expect(classStore.getState().instancesByWeek["2026-12-21"]).toBeDefined());
    await create();
    expect(await within(column("Monday")).findByText("Open mat")).toBeInTheDocument();
    expect(await rows("SELECT name, date, template_id FROM gym_class_instances")).toEqual([{ name: "Open mat", date: "2026-12-21", template_id: null }]);
  });

  it("creates a weekly series and shows its class in the shown week at once", async () => {
    renderScreen();
    await waitFor(() => expect(classStore.getState().instancesByWeek["2026-12-14"]).toBeDefined());
    fireEvent.click(screen.getByRole("button", { name: "New class" }));
    const dialog = await screen.findByRole("dialog");
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    expect(await within(dialog).findByText("Enter a name.")).toBeInTheDocument();
    fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: "Pilates" } });
    fireEvent.change(within(dialog).getByLabelText("Day of week"), { target: { value: "3" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    expect(await within(column("Thursday")).findByText("Pilates")).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("saves a weekly series on the picked day when the week's store changes inside the pick's own events", async () => {
    renderScreen();
    await waitFor(() => expect(classStore.getState().instancesByWeek["2026-12-14"]).toBeDefined());
    fireEvent.click(screen.getByRole("button", { name: "New class" }));
    const dialog = await screen.findByRole("dialog");
    fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: "Pilates" } });
    // A sync landing at the instant of the pick: the week's rows are stored again before the select reads its value.
    const reload = () => flushSync(() => classStore.setState((state) => ({ instancesByWeek: { ...state.instancesByWeek } })));
    document.addEventListener("input", reload, true);
    document.addEventListener("change", reload, true);
    try {
      const day = within(dialog).getByLabelText("Day of week") as HTMLSelectElement;
      day.value = "3";
      fireEvent.input(day);
      fireEvent.change(day);
    } finally {
      document.removeEventListener("input", reload, true);
      document.removeEventListener("change", reload, true);
    }
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    expect(await within(column("Thursday")).findByText("Pilates")).toBeInTheDocument();
    expect(await rows("SELECT name, day_of_week FROM gym_class_templates")).toEqual([{ name: "Pilates", day_of_week: 3 }]);
  });

  it("saves only the notes of a repeating class without asking, and asks for the scope when the room changes", async () => {
    await insertSeries("fri", 4);
    renderScreen();
    const card = (await within(column("Friday")).findByText("Yoga")).closest("[data-testid=class-card]") as HTMLElement;
    fireEvent.click(within(card).getByRole("button", { name: "Edit" }));
    let dialog = await screen.findByRole("dialog");
    fireEvent.change(within(dialog).getByLabelText("Notes"), { target: { value: "Bring a mat" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    const id = classInstanceId("fri", "2026-12-18");
    expect(await rows("SELECT notes FROM gym_class_instances WHERE id = ?", [id])).toEqual([{ notes: "Bring a mat" }]);

    fireEvent.click(within(card).getByRole("button", { name: "Edit" }));
    dialog = await screen.findByRole("dialog");
    fireEvent.change(within(dialog).getByLabelText("Location"), { target: { value: "Garden" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    const scope = await screen.findByRole("dialog", { name: "Edit class" });
    fireEvent.click(within(scope).getByRole("button", { name: "Every week" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(await rows("SELECT location FROM gym_class_templates")).toEqual([{ location: "Garden" }]);
    expect(await rows("SELECT location FROM gym_class_instances WHERE id = ?", [id])).toEqual([{ location: "Garden" }]);
  });

  it("cancels a booked repeating class and every later one, and lists the series as ended", async () => {
    await insertSeries("fri", 4);
    renderScreen();
    await within(column("Friday")).findByText("Yoga");
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    await within(column("Friday")).findByText("Yoga");
    fireEvent.click(screen.getByRole("button", { name: "This week" }));
    const id = classInstanceId("fri", "2026-12-18");
    for (const booking of ["b1", "b2"]) {
      await sql(
        "INSERT INTO gym_class_bookings (id, instance_id, profile_id, status, booked_at, created_at, updated_at) VALUES (?, ?, 'p', 'booked', 1, 1, 1)",
        [booking, id],
      );
    }
    await classStore.getState().loadInstancesForWeek(GYM, new Date(2026, 11, 14));
    const card = (await within(column("Friday")).findByText("2 booked")).closest("[data-testid=class-card]") as HTMLElement;
    fireEvent.click(within(card).getByRole("button", { name: "Edit" }));
    fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Cancel class" }));
    const scope = await screen.findByRole("dialog", { name: "Cancel class" });
    expect(scope).toHaveTextContent("2 members are booked.");
    fireEvent.click(within(scope).getByRole("button", { name: "This and all following" }));
    expect(await screen.findByText("Ended series (1)")).toBeInTheDocument();
    expect(await rows("SELECT date, status FROM gym_class_instances ORDER BY date")).toEqual([
      { date: "2026-12-18", status: "cancelled" },
      { date: "2026-12-25", status: "cancelled" },
    ]);
    await waitFor(() => expect(classStore.getState().instancesByWeek["2026-12-21"][0].status).toBe("cancelled"));
  });

  it("opens two classes in turn, each with its own values, and saves onto the second only", async () => {
    await insertSeries("thu", 3, "Spin");
    await insertSeries("fri", 4);
    renderScreen();
    const edit = async (day: string, name: string) => {
      const card = (await within(column(day)).findByText(name)).closest("[data-testid=class-card]") as HTMLElement;
      fireEvent.click(within(card).getByRole("button", { name: "Edit" }));
      return screen.findByRole("dialog", { name });
    };
    let dialog = await edit("Thursday", "Spin");
    fireEvent.change(within(dialog).getByLabelText("Notes"), { target: { value: "Bring a towel" } });
    fireEvent.change(within(dialog).getByLabelText("Location"), { target: { value: "Garden" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    dialog = await edit("Friday", "Yoga");
    expect(within(dialog).getByLabelText("Notes")).toHaveValue("");
    expect(within(dialog).getByLabelText("Location")).toHaveValue("Room 1");
    fireEvent.change(within(dialog).getByLabelText("Notes"), { target: { value: "Bring a mat" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(await rows("SELECT template_id, notes, location FROM gym_class_instances ORDER BY date")).toEqual([
      { template_id: "thu", notes: null, location: "Room 1" },
      { template_id: "fri", notes: "Bring a mat", location: "Room 1" },
    ]);

    fireEvent.click(screen.getByRole("button", { name: "New class" }));
    dialog = await screen.findByRole("dialog", { name: "New class" });
    fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: "Boxing" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "New class" }));
    expect(within(await screen.findByRole("dialog", { name: "New class" })).getByLabelText("Name")).toHaveValue("");
  });

  it("keeps the open class dialog, its typing and its cancel choice when a reload of the same rows lands", async () => {
    await insertSeries("fri", 4);
    renderScreen();
    await within(column("Friday")).findByText("Yoga");
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    await within(column("Friday")).findByText("Yoga");

    // The reload that coming back to this week starts is held until the dialog is open.
    const load = classStore.getState().loadInstancesForWeek;
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    let reloads = 0;
    classStore.setState({
      loadInstancesForWeek: (gymId, date) => (reloads++ === 0 ? held.then(() => load(gymId, date)) : load(gymId, date)),
    });
    fireEvent.click(screen.getByRole("button", { name: "This week" }));
    const card = (await within(column("Friday")).findByText("Yoga")).closest("[data-testid=class-card]") as HTMLElement;
    fireEvent.click(within(card).getByRole("button", { name: "Edit" }));
    const dialog = await screen.findByRole("dialog", { name: "Yoga" });
    fireEvent.change(within(dialog).getByLabelText("Notes"), { target: { value: "Bring a mat" } });
    fireEvent.change(within(dialog).getByLabelText("Location"), { target: { value: "Garden" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel class" }));
    const scope = await screen.findByRole("dialog", { name: "Cancel class" });

    const before = classStore.getState().instancesByWeek["2026-12-14"];
    release();
    await waitFor(() => expect(classStore.getState().instancesByWeek["2026-12-14"]).not.toBe(before));
    expect(scope).toBeInTheDocument();
    fireEvent.click(within(scope).getByRole("button", { name: "Cancel" }));
    const reopened = await screen.findByRole("dialog", { name: "Yoga" });
    expect(within(reopened).getByLabelText("Notes")).toHaveValue("Bring a mat");
    expect(within(reopened).getByLabelText("Location")).toHaveValue("Garden");

    fireEvent.click(within(reopened).getByRole("button", { name: "Cancel class" }));
    fireEvent.click(within(await screen.findByRole("dialog", { name: "Cancel class" })).getByRole("button", { name: "This and all following" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(await rows("SELECT status FROM gym_class_instances WHERE id = ?", [classInstanceId("fri", "2026-12-18")])).toEqual([{ status: "cancelled" }]);
  });

  it("keeps what was typed in the class dialog when another device changed the class, and saves both", async () => {
    await insertSeries("fri", 4);
    renderScreen();
    const card = (await within(column("Friday")).findByText("Yoga")).closest("[data-testid=class-card]") as HTMLElement;
    fireEvent.click(within(card).getByRole("button", { name: "Edit" }));
    const dialog = await screen.findByRole("dialog", { name: "Yoga" });
    fireEvent.change(within(dialog).getByLabelText("Notes"), { target: { value: "Bring a mat" } });
    await sql("UPDATE gym_class_instances SET location = 'Hall B' WHERE id = ?", [classInstanceId("fri", "2026-12-18")]);
    await classStore.getState().loadInstancesForWeek(GYM, new Date(2026, 11, 14));
    await waitFor(() => expect(within(dialog).getByLabelText("Location")).toHaveValue("Hall B"));
    expect(within(dialog).getByLabelText("Notes")).toHaveValue("Bring a mat");
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(async () =>
      expect(await rows("SELECT location, notes FROM gym_class_instances WHERE id = ?", [classInstanceId("fri", "2026-12-18")])).toEqual([
        { location: "Hall B", notes: "Bring a mat" },
      ]),
    );
  });

  it.each([
    { field: "Max capacity", text: "-3", error: /whole number of places from 1 to 10000/ },
    { field: "Max capacity", text: "0", error: /whole number of places/ },
    { field: "Max capacity", text: "2.5", error: /whole number of places/ },
    { field: "Max capacity", text: "1e3", error: /whole number of places/ },
    { field: "Duration (min)", text: "1e3", error: /whole minutes, from 1 to 1440/ },
    { field: "Duration (min)", text: "0", error: /whole minutes/ },
    { field: "Duration (min)", text: "1441", error: /whole minutes/ },
    { field: "Duration (min)", text: "", error: /whole minutes/ },
    { field: "Name", text: "Y".repeat(101), error: /100 characters or fewer/ },
  ])("refuses $field $text with a message under the field and writes nothing", async ({ field, text, error }) => {
    renderScreen();
    await waitFor(() => expect(classStore.getState().instancesByWeek["2026-12-14"]).toBeDefined());
    fireEvent.click(screen.getByRole("button", { name: "New class" }));
    const dialog = await screen.findByRole("dialog");
    fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: "Pilates" } });
    fireEvent.change(within(dialog).getByLabelText(field), { target: { value: text } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    expect(await within(dialog).findByText(error)).toBeInTheDocument();
    expect(within(dialog).getByLabelText(field)).toHaveAttribute("aria-invalid", "true");
    expect(await rows("SELECT id FROM gym_class_templates")).toEqual([]);
  });

  it.each([
    { capacity: "", saved: null },
    { capacity: " 12 ", saved: 12 },
  ])("saves capacity $capacity as $saved", async ({ capacity, saved }) => {
    renderScreen();
    await waitFor(() => expect(classStore.getState().instancesByWeek["2026-12-14"]).toBeDefined());
    fireEvent.click(screen.getByRole("button", { name: "New class" }));
    const dialog = await screen.findByRole("dialog");
    fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: "Pilates" } });
    fireEvent.change(within(dialog).getByLabelText("Max capacity"), { target: { value: capacity } });
    fireEvent.change(within(dialog).getByLabelText("Duration (min)"), { target: { value: "45" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(await rows("SELECT max_capacity, duration_min FROM gym_class_templates")).toEqual([{ max_capacity: saved, duration_min: 45 }]);
  });

  it("shows the bookings a sync brought in the week's count, leaving a half-filled class dialog as typed", async () => {
    await insertSeries("fri", 4);
    await sql("UPDATE gym_class_templates SET max_capacity = 3");
    renderScreen();
    await within(column("Friday")).findByText("0/3 booked");
    fireEvent.click(screen.getByRole("button", { name: "New class" }));
    const dialog = await screen.findByRole("dialog");
    fireEvent.change(within(dialog).getByLabelText("Name"), { target: { value: "Half typed" } });

    const id = classInstanceId("fri", "2026-12-18");
    for (const booking of ["b1", "b2"]) {
      await sql(
        "INSERT INTO gym_class_bookings (id, instance_id, profile_id, status, booked_at, created_at, updated_at) VALUES (?, ?, 'p', 'booked', 1, 1, 1)",
        [booking, id],
      );
    }
    await act(async () => syncStatus.setState({ lastSyncAt: Date.now() }));
    expect(await within(column("Friday")).findByText("2/3 booked")).toBeInTheDocument();
    expect(within(screen.getByRole("dialog")).getByLabelText("Name")).toHaveValue("Half typed");
  });
});
