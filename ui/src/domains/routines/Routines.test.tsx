import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import type { Gym, Profile } from "../../backend/mappers";
import { createIdleSyncStatus, SyncStatusProvider } from "../../components/syncStatus";
import { ActionToast, ToastProvider, actionToastStore } from "../../components/toasts";
import { authStore } from "../../session/authStore";
import { INITIAL_GYM_STATE, gymStore } from "../../session/gym/gymStore";
import type { Routine } from "./routineModel";
import Routines, { ROUTINE_CARDS_PER_PAGE } from "./Routines";
import { routineStore, type RoutineState } from "./routineStore";

vi.mock("./useGymPeople", () => ({
  useGymPeople: (_gym: string, kind: string) => (kind === "members" ? [{ id: "m-1", name: "Ana" }] : [{ id: "coach", name: "Coach Bo" }]),
  nameLookup: (people: { id: string; name: string }[]) => new Map(people.map((p) => [p.id, p.name])),
}));

const gym = { id: "g-1", name: "Forge Gym" } as Gym;
const me: Profile = { id: "staff-1", email: "owner@gym.test", fullName: "Olga", notificationPrefs: {}, createdAt: "", updatedAt: "" };

function routine(id: string, patch: Partial<Routine>): Routine {
  return {
    id,
    trainerId: "coach",
    clientId: null,
    gymId: "g-1",
    name: id,
    isActive: false,
    isTemplate: false,
    createdAsGymAdmin: false,
    progressionType: null,
    createdAt: "2026-03-01T10:00:00.000Z",
    updatedAt: "2026-03-01T10:00:00.000Z",
    ...patch,
  };
}

const template = routine("Full body", { isTemplate: true, trainerId: "staff-1" });
const assigned = routine("Ana's plan", { clientId: "m-1", isActive: true });
const backlog = routine("Unassigned plan", {});

let loadForGym: Mock<RoutineState["loadForGym"]>;
let deleteRoutine: Mock<RoutineState["deleteRoutine"]>;

let syncStatus = createIdleSyncStatus();

async function renderList() {
  syncStatus = createIdleSyncStatus();
  render(
    <SyncStatusProvider store={syncStatus}>
      <ToastProvider>
        <MemoryRouter initialEntries={["/routines"]}>
          <Routes>
            <Route path="/routines" element={<Routines />} />
          </Routes>
        </MemoryRouter>
        <ActionToast />
      </ToastProvider>
    </SyncStatusProvider>,
  );
  await act(async () => {});
}

const tab = (name: string) => act(async () => fireEvent.click(screen.getByRole("tab", { name })));
// A plain query: role queries over a hundred cards take seconds in jsdom.
const cardNames = () => screen.queryAllByTestId("routine-card").map((card) => card.querySelector("a")?.textContent);

beforeEach(() => {
  loadForGym = vi.fn(async () => {});
  deleteRoutine = vi.fn();
  routineStore.setState({ templates: [template], routines: [assigned, backlog], loading: false, error: null, loadForGym, deleteRoutine });
  gymStore.setState({
    ...INITIAL_GYM_STATE,
    gym,
    activeGymId: gym.id,
    loaded: true,
    membership: { id: "ms", gymId: gym.id, profileId: me.id, role: "owner", status: "active" } as never,
  });
  authStore.setState({ profile: me, isAuthenticated: true });
  actionToastStore.setState({ toast: null });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("routines list", () => {
  it("puts every routine in exactly one tab, a backlog routine included", async () => {
    await renderList();
    expect(loadForGym).toHaveBeenCalledWith("g-1");
    expect(cardNames()).toEqual(["Full body"]);
    expect(screen.getByText("Author: Olga")).toBeInTheDocument();
    await tab("Assigned");
    expect(cardNames()).toEqual(["Ana's plan"]);
    expect(screen.getByText("Client: Ana")).toBeInTheDocument();
    expect(screen.getByText("Active")).toBeInTheDocument();
    await tab("Backlog");
    expect(cardNames()).toEqual(["Unassigned plan"]);
    expect(screen.getByText("Inactive")).toBeInTheDocument();
  });

  it("shows the empty assigned tab without an action", async () => {
    routineStore.setState({ routines: [] });
    await renderList();
    await tab("Assigned");
    expect(screen.getByText("No assigned routines")).toBeInTheDocument();
    expect(screen.getAllByRole("button", { name: "New template" })).toHaveLength(1);
  });

  it("deletes at once and offers Undo, which restores the card", async () => {
    const undo = vi.fn(async () => {
      routineStore.setState({ templates: [template] });
      return true;
    });
    deleteRoutine.mockImplementation(async () => {
      routineStore.setState({ templates: [] });
      return { deletedAtMs: Date.now(), undo };
    });
    await renderList();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Delete" })));
    expect(deleteRoutine).toHaveBeenCalledWith("Full body");
    expect(cardNames()).toEqual([]);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Undo" })));
    expect(undo).toHaveBeenCalledTimes(1);
    expect(cardNames()).toEqual(["Full body"]);
  });

  it("hides edit and delete from a practitioner", async () => {
    gymStore.setState({ membership: { id: "ms", gymId: gym.id, profileId: me.id, role: "practitioner", status: "active" } as never });
    await renderList();
    expect(screen.getByRole("button", { name: "Assign to client" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Delete" })).not.toBeInTheDocument();
  });

  it("shows a template a sync brought, leaving the members ticked in an open assign dialog", async () => {
    await renderList();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Assign to client" })));
    const dialog = screen.getByRole("dialog");
    await act(async () => fireEvent.click(within(dialog).getByRole("checkbox", { name: "Ana" })));
    loadForGym.mockImplementationOnce(async () => {
      routineStore.setState({ templates: [template, routine("Pulled plan", { isTemplate: true })] });
    });
    await act(async () => syncStatus.setState({ lastSyncAt: Date.now() }));
    expect(loadForGym).toHaveBeenCalledTimes(2);
    expect(cardNames()).toEqual(["Full body", "Pulled plan"]);
    expect(within(screen.getByRole("dialog")).getByRole("checkbox", { name: "Ana" })).toBeChecked();
  });

  it("draws a big gym's list a page at a time, every routine reachable, and starts each tab at its first page", async () => {
    const many = Array.from({ length: ROUTINE_CARDS_PER_PAGE + 2 }, (_, i) => routine(`Plan ${String(i).padStart(3, "0")}`, { isTemplate: true }));
    const assignedMany = Array.from({ length: ROUTINE_CARDS_PER_PAGE + 1 }, (_, i) => routine(`Member plan ${i}`, { clientId: "m-1" }));
    routineStore.setState({ templates: many, routines: assignedMany });
    await renderList();
    expect(cardNames()).toEqual(many.slice(0, ROUTINE_CARDS_PER_PAGE).map((r) => r.name));
    const more = () => screen.queryByText(/^Show more/)?.closest("button") ?? null;
    expect(more()).toHaveTextContent("Show more (2 left)");
    await act(async () => fireEvent.click(more()!));
    expect(cardNames()).toEqual(many.map((r) => r.name));
    expect(more()).toBeNull();

    // Another tab counts all of its own routines and starts again at its first page.
    await tab("Assigned");
    expect(cardNames()).toHaveLength(ROUTINE_CARDS_PER_PAGE);
    expect(more()).toHaveTextContent("(1 left)");
    await tab("Templates");
    expect(cardNames()).toHaveLength(ROUTINE_CARDS_PER_PAGE);
  });
});
