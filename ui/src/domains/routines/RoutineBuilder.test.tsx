import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { BrowserRouter, Link, MemoryRouter, Route, Routes } from "react-router";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import type { Gym, Profile } from "../../backend/mappers";
import { authStore } from "../../session/authStore";
import { INITIAL_GYM_STATE, gymStore } from "../../session/gym/gymStore";
import RoutineBuilder from "./RoutineBuilder";
import type { RoutineState } from "./routineStore";
import { routineStore } from "./routineStore";
import type { RoutineWithDays } from "./routineModel";

vi.mock("./useGymPeople", () => ({
  useGymPeople: () => [{ id: "m-1", name: "Ana" }],
  nameLookup: (people: { id: string; name: string }[]) => new Map(people.map((p) => [p.id, p.name])),
}));

const gym = { id: "g-1", name: "Forge Gym", currency: "EUR" } as Gym;
const me: Profile = { id: "staff-1", email: "coach@gym.test", notificationPrefs: {}, createdAt: "", updatedAt: "" };

let createRoutine: Mock<RoutineState["createRoutine"]>;
let saveRoutineEdit: Mock<RoutineState["saveRoutineEdit"]>;
let loadRoutineDetail: Mock<RoutineState["loadRoutineDetail"]>;

const stored: RoutineWithDays = {
  id: "r-1",
  trainerId: "someone-else",
  clientId: null,
  gymId: "g-1",
  name: "Legacy",
  isActive: false,
  isTemplate: true,
  createdAsGymAdmin: true,
  progressionType: null,
  createdAt: "2026-01-01T00:00:00.000Z",
  updatedAt: "2026-01-01T00:00:00.000Z",
  days: [
    {
      id: "d-1",
      routineId: "r-1",
      dayName: "day-3",
      weekday: null,
      order: 0,
      createdAt: "",
      updatedAt: "",
      exercises: [
        {
          id: "e-1",
          routineDayId: "d-1",
          name: "Squat",
          sets: 2,
          reps: "8",
          weight: null,
          restSeconds: 90,
          targetRpe: null,
          youtubeUrl: null,
          notes: null,
          order: 0,
          createdAt: "",
          updatedAt: "",
          exerciseSets: [],
        },
      ],
    },
  ],
};

async function renderAt(path: string) {
  render(
    <MemoryRouter initialEntries={[path]}>
      <Link to="/clients">members link</Link>
      <Routes>
        <Route path="/routines/new" element={<RoutineBuilder />} />
        <Route path="/routines/:id/edit" element={<RoutineBuilder />} />
        <Route path="/routines" element={<p>routine list</p>} />
        <Route path="/clients" element={<p>members screen</p>} />
      </Routes>
    </MemoryRouter>,
  );
  await act(async () => {});
}

function setAdmin(role: string) {
  gymStore.setState({
    ...INITIAL_GYM_STATE,
    gym,
    activeGymId: gym.id,
    loaded: true,
    membership: { id: "ms", gymId: gym.id, profileId: me.id, role, status: "active" } as never,
  });
}

const nameField = () => screen.getByLabelText("Routine name");
const save = async () => act(async () => fireEvent.click(screen.getByRole("button", { name: "Save routine" })));

beforeEach(() => {
  createRoutine = vi.fn(async (draft) => ({ ...stored, ...draft, id: "new" }) as never);
  saveRoutineEdit = vi.fn(async () => {});
  loadRoutineDetail = vi.fn(async () => stored);
  routineStore.setState({ createRoutine, saveRoutineEdit, loadRoutineDetail });
  authStore.setState({ profile: me, isAuthenticated: true });
  setAdmin("owner");
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("new routine", () => {
  it("starts with one Monday day holding one exercise of three working sets of 12 reps and 60 s rest", async () => {
    await renderAt("/routines/new");
    expect(screen.getByRole("tab", { name: "Monday" })).toHaveAttribute("aria-selected", "true");
    for (const n of [1, 2, 3]) {
      expect(screen.getByLabelText(`Set ${n} · Reps`)).toHaveValue("12");
      expect(screen.getByLabelText(`Set ${n} · Rest (s)`)).toHaveValue("60");
      expect(screen.getByLabelText(`Set ${n} · Type`)).toHaveValue("working");
    }
  });

  it("refuses to save without a routine name or an exercise name", async () => {
    await renderAt("/routines/new");
    await save();
    expect(screen.getByText("Routine name is required.")).toBeInTheDocument();
    expect(screen.getByText("This field is required.")).toBeInTheDocument();
    expect(createRoutine).not.toHaveBeenCalled();
  });

  it.each(["javascript:alert(1)", "data:text/html,hi", "www.youtube.com/watch?v=1"])(
    "refuses the video address %s as a field error",
    async (address) => {
      await renderAt("/routines/new");
      fireEvent.change(nameField(), { target: { value: "Plan" } });
      fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Squat" } });
      fireEvent.change(screen.getByLabelText("YouTube URL (optional)"), { target: { value: address } });
      await save();
      expect(screen.getAllByText("Enter a full web address starting with http:// or https://.").length).toBeGreaterThan(0);
      expect(createRoutine).not.toHaveBeenCalled();
    },
  );

  it("marks the set fields that cannot be saved and saves nothing", async () => {
    await renderAt("/routines/new");
    fireEvent.change(nameField(), { target: { value: "Plan" } });
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Squat" } });
    fireEvent.change(screen.getByLabelText("Set 2 · Rest (s)"), { target: { value: "1e3" } });
    fireEvent.change(screen.getByLabelText("Set 3 · RPE"), { target: { value: "11" } });
    await save();
    expect(screen.getByText(/rest in whole seconds up to 3600/)).toBeInTheDocument();
    expect(screen.getByLabelText("Set 2 · Rest (s)")).toHaveAttribute("aria-invalid", "true");
    expect(screen.getByLabelText("Set 3 · RPE")).toHaveAttribute("aria-invalid", "true");
    expect(screen.getByLabelText("Set 1 · Rest (s)")).not.toHaveAttribute("aria-invalid");
    expect(createRoutine).not.toHaveBeenCalled();
  });

  it("saves once on a double click, with the author, the gym and the typed sets", async () => {
    let finish: () => void = () => {};
    createRoutine.mockImplementation(() => new Promise((resolve) => (finish = () => resolve(stored))));
    await renderAt("/routines/new");
    fireEvent.change(nameField(), { target: { value: " Plan " } });
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Squat" } });
    fireEvent.change(screen.getByLabelText("YouTube URL (optional)"), { target: { value: "https://youtu.be/x" } });
    fireEvent.change(screen.getByLabelText("Set 2 · Type"), { target: { value: "dropset" } });
    const button = screen.getByRole("button", { name: "Save routine" });
    await act(async () => {
      fireEvent.click(button);
      fireEvent.click(button);
    });
    expect(screen.queryByText("routine list")).not.toBeInTheDocument();
    await act(async () => finish());
    expect(createRoutine).toHaveBeenCalledTimes(1);
    const draft = createRoutine.mock.calls[0][0];
    expect(draft).toMatchObject({ name: "Plan", trainerId: "staff-1", gymId: "g-1", createdAsGymAdmin: true, isTemplate: false, clientId: null });
    expect(draft.days[0].exercises[0]).toMatchObject({ name: "Squat", youtubeUrl: "https://youtu.be/x" });
    expect(draft.days[0].exercises[0].exerciseSets?.map((s) => s.setType)).toEqual(["working", "dropset", "working"]);
    expect(screen.getByText("routine list")).toBeInTheDocument();
  });

  it("an RPE out of range names the set and the field, and marks that field", async () => {
    await renderAt("/routines/new");
    fireEvent.change(nameField(), { target: { value: "Plan" } });
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Squat" } });
    fireEvent.change(screen.getByLabelText("Set 2 · RPE"), { target: { value: "12" } });
    await save();
    expect(createRoutine).not.toHaveBeenCalled();
    const rpe = screen.getByLabelText("Set 2 · RPE");
    expect(rpe).toHaveAttribute("aria-invalid", "true");
    expect(rpe).toHaveAccessibleDescription(/Set 2 · RPE: enter a whole number from 1 to 10/);
    expect(screen.getByLabelText("Set 1 · RPE")).not.toHaveAttribute("aria-invalid");
    // Fixing the set clears the message.
    fireEvent.change(rpe, { target: { value: "9" } });
    expect(screen.queryByText(/Set 2 · RPE:/)).not.toBeInTheDocument();
  });

  it("the save bar has a background of the theme, so fields scrolled under it do not show through", async () => {
    await renderAt("/routines/new");
    const tokens = readFileSync(join(__dirname, "../../styles/tokens.css"), "utf8");
    const bar = screen.getByRole("button", { name: "Save routine" }).closest(".sticky");
    expect(bar).not.toBeNull();
    const backgrounds = [...(bar as HTMLElement).classList].filter((name) => name.startsWith("bg-"));
    expect(backgrounds).toHaveLength(1);
    expect(tokens).toContain(`--color-${backgrounds[0].slice(3)}:`);
  });

  it("choosing the template type hides the client choice and clears the client", async () => {
    await renderAt("/routines/new");
    fireEvent.change(screen.getByLabelText("Assign to"), { target: { value: "m-1" } });
    fireEvent.change(screen.getByLabelText("Type"), { target: { value: "template" } });
    expect(screen.queryByLabelText("Assign to")).not.toBeInTheDocument();
    fireEvent.change(nameField(), { target: { value: "Plan" } });
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Squat" } });
    await save();
    expect(createRoutine.mock.calls[0][0]).toMatchObject({ isTemplate: true, clientId: null });
  });

  it("refuses to remove the only exercise of a day", async () => {
    await renderAt("/routines/new");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Add exercise" })));
    const cards = () => screen.getAllByTestId("exercise-card");
    expect(cards()).toHaveLength(2);
    fireEvent.click(within(cards()[0]).getByRole("button", { name: "Delete" }));
    expect(cards()).toHaveLength(1);
    expect(within(cards()[0]).queryByRole("button", { name: "Delete" })).not.toBeInTheDocument();
  });
});

describe("leaving with unsaved changes", () => {
  it.each([
    ["the Back button", () => fireEvent.click(screen.getByRole("button", { name: "Back" })), "routine list"],
    ["Cancel", () => fireEvent.click(screen.getByRole("button", { name: "Cancel" })), "routine list"],
    ["an in-app link", () => fireEvent.click(screen.getByText("members link")), "members screen"],
  ])("%s asks first, stays on Cancel and leaves on Discard", async (_label, leave, destination) => {
    await renderAt("/routines/new");
    fireEvent.change(nameField(), { target: { value: "Half done" } });
    await act(async () => leave());
    const dialog = screen.getByRole("dialog", { name: "Discard your changes?" });
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" })));
    expect(nameField()).toHaveValue("Half done");
    await act(async () => leave());
    await act(async () => fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Discard changes" })));
    expect(screen.getByText(destination)).toBeInTheDocument();
  });

  it("leaves at once when nothing was changed, and holds a page unload while something is", async () => {
    await renderAt("/routines/new");
    const unload = () => {
      const event = new Event("beforeunload", { cancelable: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(unload()).toBe(false);
    fireEvent.change(nameField(), { target: { value: "x" } });
    expect(unload()).toBe(true);
    fireEvent.change(nameField(), { target: { value: "" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Back" })));
    expect(screen.getByText("routine list")).toBeInTheDocument();
  });

  it("the history back step asks first and leaves on Discard", async () => {
    window.history.replaceState(null, "", "/routines");
    window.history.pushState(null, "", "/routines/new");
    render(
      <BrowserRouter>
        <Routes>
          <Route path="/routines/new" element={<RoutineBuilder />} />
          <Route path="/routines" element={<p>routine list</p>} />
        </Routes>
      </BrowserRouter>,
    );
    await act(async () => {});
    fireEvent.change(nameField(), { target: { value: "Half done" } });
    const popped = () => new Promise((resolve) => window.addEventListener("popstate", resolve, { once: true }));
    await act(async () => {
      const step = popped();
      window.history.back();
      await step;
    });
    expect(nameField()).toHaveValue("Half done");
    await act(async () => {
      const step = popped();
      fireEvent.click(within(screen.getByRole("dialog", { name: "Discard your changes?" })).getByRole("button", { name: "Discard changes" }));
      await step;
    });
    expect(screen.getByText("routine list")).toBeInTheDocument();
    expect(window.location.pathname).toBe("/routines");
  });

  it("closing the day dialog with edits asks before dropping them", async () => {
    await renderAt("/routines/new");
    fireEvent.click(screen.getByRole("button", { name: "Edit day" }));
    const dialog = screen.getByRole("dialog", { name: "Edit training day" });
    fireEvent.change(within(dialog).getByLabelText("Day name"), { target: { value: "Legs" } });
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" })));
    expect(screen.getByText("The changes to this day are not applied yet. Close anyway?")).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Discard changes" })));
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(screen.getByRole("tab", { name: "Monday" })).toBeInTheDocument();
  });

  it("opens the day dialog on each day in turn with that day's own values", async () => {
    await renderAt("/routines/new");
    fireEvent.click(screen.getByRole("button", { name: "Edit day" }));
    let dialog = screen.getByRole("dialog", { name: "Edit training day" });
    fireEvent.change(within(dialog).getByLabelText("Day name"), { target: { value: "Legs" } });
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" })));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Discard changes" })));
    fireEvent.click(screen.getByRole("button", { name: "Add day" }));
    dialog = screen.getByRole("dialog", { name: "New training day" });
    expect(within(dialog).getByLabelText("Day name")).not.toHaveValue("Legs");
    fireEvent.change(within(dialog).getByLabelText("Day name"), { target: { value: "Pull" } });
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Save" })));
    fireEvent.click(screen.getByRole("button", { name: "Edit day" }));
    expect(within(screen.getByRole("dialog", { name: "Edit training day" })).getByLabelText("Day name")).toHaveValue("Pull");
  });
});

describe("editing a stored routine", () => {
  it("writes nothing when nothing changed, and leaves as saved", async () => {
    await renderAt("/routines/r-1/edit");
    expect(screen.getByRole("tab", { name: "Thursday" })).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save changes" })));
    expect(saveRoutineEdit).not.toHaveBeenCalled();
    expect(screen.getByText("routine list")).toBeInTheDocument();
  });

  it("hands over a new name alone: its days, its untouched legacy exercise and its stored author are not rewritten", async () => {
    await renderAt("/routines/r-1/edit");
    fireEvent.change(nameField(), { target: { value: "Legacy v2" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save changes" })));
    expect(saveRoutineEdit).toHaveBeenCalledWith("r-1", { fields: { name: "Legacy v2" } });
  });

  it("is read-only for a practitioner who did not write it", async () => {
    setAdmin("practitioner");
    await renderAt("/routines/r-1/edit");
    expect(screen.getByText(/You have read-only access/)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Save changes" })).toBeDisabled();
    expect(screen.queryByRole("button", { name: "Add exercise" })).not.toBeInTheDocument();
  });

  it("shows the load failure with the Back button", async () => {
    loadRoutineDetail.mockRejectedValueOnce(new Error("Routine not found"));
    await renderAt("/routines/r-1/edit");
    expect(screen.getByRole("alert")).toHaveTextContent("Routine not found");
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(screen.getByText("routine list")).toBeInTheDocument();
  });
});
