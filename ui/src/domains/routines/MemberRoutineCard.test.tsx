import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import type { Gym } from "../../backend/mappers";
import { createIdleSyncStatus, SyncStatusProvider } from "../../components/syncStatus";
import { INITIAL_GYM_STATE, gymStore } from "../../session/gym/gymStore";
import { MemberRoutineCard } from "./MemberRoutineCard";
import type { Routine } from "./routineModel";
import { routineStore, type RoutineState } from "./routineStore";

vi.mock("./useGymPeople", () => ({
  useGymPeople: () => [
    { id: "ana", name: "Ana" },
    { id: "ben", name: "Ben" },
  ],
  nameLookup: (people: { id: string; name: string }[]) => new Map(people.map((p) => [p.id, p.name])),
}));

const base = { trainerId: "t", gymId: "g-1", createdAsGymAdmin: false, progressionType: null, createdAt: "", updatedAt: "" };
const template: Routine = { ...base, id: "tpl", name: "Full body", clientId: null, isActive: false, isTemplate: true };
const old: Routine = { ...base, id: "old", name: "Old plan", clientId: "ana", isActive: false, isTemplate: false };
const current: Routine = { ...base, id: "cur", name: "Strength", clientId: "ana", isActive: true, isTemplate: false };
const othersActive: Routine = { ...base, id: "ben1", name: "Ben's", clientId: "ben", isActive: true, isTemplate: false };

let loadForGym: Mock<RoutineState["loadForGym"]>;
let assign: Mock<RoutineState["assignTemplateToClient"]>;

async function renderCard() {
  render(
    <SyncStatusProvider store={createIdleSyncStatus()}>
      <MemoryRouter>
        <MemberRoutineCard gymId="g-1" memberId="ana" />
      </MemoryRouter>
    </SyncStatusProvider>,
  );
  await act(async () => {});
}

beforeEach(() => {
  gymStore.setState({ ...INITIAL_GYM_STATE, gym: { id: "g-1" } as Gym, activeGymId: "g-1" });
  loadForGym = vi.fn(async () => {});
  assign = vi.fn(async () => current);
  routineStore.setState({ templates: [template], routines: [othersActive, old, current], loadForGym, assignTemplateToClient: assign });
});
afterEach(cleanup);

describe("member routine card", () => {
  it("names the member's active routine and assigns a picked template with the member preselected", async () => {
    await renderCard();
    expect(loadForGym).toHaveBeenCalledWith("g-1");
    expect(screen.getByText("Active routine: Strength")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Assign template" }));
    fireEvent.click(within(screen.getByRole("dialog", { name: "Pick a template" })).getByRole("button", { name: "Full body" }));
    const dialog = screen.getByRole("dialog", { name: 'Assign "Full body" to a client' });
    expect(within(dialog).getByRole("checkbox", { name: "Ana" })).toBeChecked();
    expect(within(dialog).getByRole("checkbox", { name: "Ben" })).not.toBeChecked();
    loadForGym.mockClear();
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Assign" })));
    expect(assign).toHaveBeenCalledWith("tpl", "ana");
    expect(loadForGym).toHaveBeenCalledWith("g-1");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("without templates disables the assign button and shows the hint", async () => {
    routineStore.setState({ templates: [], routines: [old] });
    await renderCard();
    expect(screen.getByText("No active routine yet.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Assign template" })).toBeDisabled();
    expect(screen.getByText("Create a template in Routines first, then assign it here.")).toBeInTheDocument();
  });
});
