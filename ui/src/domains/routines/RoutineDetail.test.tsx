import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Gym } from "../../backend/mappers";
import { i18n } from "../../i18n";
import type { ExerciseSet } from "../../lib/routines/exerciseSets";
import { INITIAL_GYM_STATE, gymStore } from "../../session/gym/gymStore";
import RoutineDetail, { setLine } from "./RoutineDetail";
import type { Exercise, RoutineWithDays } from "./routineModel";
import { routineStore } from "./routineStore";

const people = vi.hoisted(() => ({ members: [] as { id: string; name: string }[] }));
vi.mock("./useGymPeople", () => ({
  useGymPeople: (_gymId: string | null, kind: string) => (kind === "members" ? people.members : []),
  nameLookup: (rows: { id: string; name: string }[]) => new Map(rows.map((p) => [p.id, p.name])),
}));
const openExternal = vi.fn(async (_url: string) => {});
vi.mock("../../lib/links", () => ({ openExternal: (url: string) => openExternal(url) }));

const t = i18n.t.bind(i18n) as (key: string, options?: Record<string, unknown>) => string;

function set(patch: Partial<ExerciseSet>): ExerciseSet {
  return { id: "s", exerciseId: "e", setNumber: 1, reps: "10", weight: null, targetRpe: null, restSeconds: null, setType: "working", notes: null, ...patch };
}

describe("set lines", () => {
  it.each([
    [set({ setNumber: 2, setType: "dropset", weight: "40 kg", targetRpe: 8, restSeconds: 90 }), "Set 2 · Drop Set · 10 × 40 kg · RPE 8 · 90 s rest"],
    [set({ restSeconds: 0 }), "Set 1 · 10"],
    [set({ setType: "warmup", reps: "AMRAP", targetRpe: 6 }), "Set 1 · Warm-up · AMRAP · RPE 6"],
  ])("%o reads %s", (value, expected) => {
    expect(setLine(value, t)).toBe(expected);
  });
});

function exercise(id: string, youtubeUrl: string | null): Exercise {
  return {
    id,
    routineDayId: "d",
    name: id,
    sets: 3,
    reps: "12",
    weight: null,
    restSeconds: 60,
    targetRpe: null,
    youtubeUrl,
    notes: null,
    order: 0,
    createdAt: "",
    updatedAt: "",
    exerciseSets: [],
  };
}

const routine: RoutineWithDays = {
  id: "r",
  trainerId: "x",
  clientId: null,
  gymId: "g-1",
  name: "Plan",
  isActive: false,
  isTemplate: true,
  createdAsGymAdmin: false,
  progressionType: null,
  createdAt: "2026-03-01T10:00:00.000Z",
  updatedAt: "",
  days: [
    {
      id: "d",
      routineId: "r",
      dayName: "Legs",
      weekday: 1,
      order: 0,
      createdAt: "",
      updatedAt: "",
      exercises: [exercise("Safe", "https://youtu.be/ok"), exercise("Unsafe", "javascript:alert(1)")],
    },
    { id: "d2", routineId: "r", dayName: "", weekday: null, order: 1, createdAt: "", updatedAt: "", exercises: [] },
  ],
};

beforeEach(() => {
  gymStore.setState({ ...INITIAL_GYM_STATE, gym: { id: "g-1" } as Gym, activeGymId: "g-1", loaded: true });
  routineStore.setState({ loadRoutineDetail: vi.fn(async () => routine) });
});
afterEach(() => {
  cleanup();
  openExternal.mockClear();
  people.members = [];
});

function renderDetail() {
  render(
    <MemoryRouter initialEntries={["/routines/r"]}>
      <Routes>
        <Route path="/routines/:id" element={<RoutineDetail />} />
        <Route path="/routines" element={<p>Routine list</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

describe("routine detail", () => {
  it("titles the days, summarises exercises and offers only http(s) videos", async () => {
    render(
      <MemoryRouter initialEntries={["/routines/r"]}>
        <Routes>
          <Route path="/routines/:id" element={<RoutineDetail />} />
        </Routes>
      </MemoryRouter>,
    );
    await act(async () => {});
    expect(screen.getByText("Legs · Monday")).toBeInTheDocument();
    expect(screen.getByText("Day 2")).toBeInTheDocument();
    expect(screen.getByText("No exercises yet.")).toBeInTheDocument();
    expect(screen.getAllByText("3×12 · 60s")).toHaveLength(2);
    const links = screen.getAllByRole("button", { name: "Watch video" });
    expect(links).toHaveLength(1);
    fireEvent.click(links[0]);
    expect(openExternal).toHaveBeenCalledWith("https://youtu.be/ok");
  });
});

describe("assigning from the detail", () => {
  it("a partial assignment stays on the detail and names who failed; closing the dialog then shows the list", async () => {
    people.members = [
      { id: "a", name: "Ana" },
      { id: "b", name: "Bruno" },
    ];
    routineStore.setState({
      assignTemplateToClient: vi.fn(async (_tpl: string, clientId: string) => {
        if (clientId === "b") throw new Error("CLIENT_NOT_IN_GYM");
        return { id: `copy-${clientId}` } as RoutineWithDays;
      }),
    });
    renderDetail();
    fireEvent.click(await screen.findByRole("button", { name: "Assign to client" }));
    fireEvent.click(screen.getByRole("button", { name: "Select all" }));
    fireEvent.click(screen.getByRole("button", { name: "Assign to 2" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Assigned to 1 of 2. Couldn't assign to: Bruno.");
    // The router commits a navigation in a transition: let it settle before looking.
    await act(async () => {});
    expect(screen.queryByText("Routine list")).not.toBeInTheDocument();
    expect((screen.getByRole("checkbox", { name: "Bruno" }) as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(await screen.findByText("Routine list")).toBeInTheDocument();
  });

  it("a full assignment goes to the list", async () => {
    people.members = [{ id: "a", name: "Ana" }];
    routineStore.setState({ assignTemplateToClient: vi.fn(async () => ({ id: "copy" }) as RoutineWithDays) });
    renderDetail();
    fireEvent.click(await screen.findByRole("button", { name: "Assign to client" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Ana" }));
    fireEvent.click(screen.getByRole("button", { name: "Assign" }));
    expect(await screen.findByText("Routine list")).toBeInTheDocument();
  });
});
