import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import type { Gym } from "../../backend/mappers";
import { INITIAL_GYM_STATE, gymStore } from "../../session/gym/gymStore";
import { AssignTemplateModal } from "./AssignTemplateModal";
import type { Routine } from "./routineModel";
import { routineStore, type RoutineState } from "./routineStore";

vi.mock("./useGymPeople", () => ({
  useGymPeople: () => [
    { id: "a", name: "Ana" },
    { id: "b", name: "Bruno" },
    { id: "c", name: "Carla" },
  ],
  nameLookup: (people: { id: string; name: string }[]) => new Map(people.map((p) => [p.id, p.name])),
}));

const template = { id: "tpl", name: "Full body", isTemplate: true } as Routine;
let assign: Mock<RoutineState["assignTemplateToClient"]>;
let onAssigned: Mock<(ids: string[]) => void>;
let onClose: Mock<() => void>;

function renderModal(preselectedClientId?: string) {
  render(<AssignTemplateModal isOpen template={template} preselectedClientId={preselectedClientId} onClose={onClose} onAssigned={onAssigned} />);
}

const box = (name: string) => screen.getByRole("checkbox", { name });
const checked = () => ["Ana", "Bruno", "Carla"].filter((name) => (box(name) as HTMLInputElement).checked);

beforeEach(() => {
  gymStore.setState({ ...INITIAL_GYM_STATE, gym: { id: "g-1" } as Gym, activeGymId: "g-1" });
  assign = vi.fn(async (_tpl, clientId) => ({ id: `copy-${clientId}` }) as Routine);
  routineStore.setState({ assignTemplateToClient: assign });
  onAssigned = vi.fn();
  onClose = vi.fn();
});
afterEach(cleanup);

describe("AssignTemplateModal", () => {
  it("starts from the preselected member and counts the selection", () => {
    renderModal("b");
    expect(checked()).toEqual(["Bruno"]);
    expect(screen.getByText("1 selected")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Select all" }));
    expect(screen.getByRole("button", { name: "Assign to 3" })).toBeEnabled();
    fireEvent.click(screen.getByRole("button", { name: "Clear selection" }));
    expect(checked()).toEqual([]);
    expect(screen.getByRole("button", { name: "Assign" })).toBeDisabled();
  });

  it("assigns to everyone selected and closes", async () => {
    renderModal();
    fireEvent.click(box("Carla"));
    fireEvent.click(box("Ana"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Assign to 2" })));
    expect(assign.mock.calls.map((call) => call[1])).toEqual(["a", "c"]);
    expect(onAssigned).toHaveBeenCalledWith(["a", "c"]);
    expect(onClose).toHaveBeenCalled();
  });

  it("keeps the failed member selected and names them, so a second Confirm retries only them", async () => {
    assign.mockImplementation(async (_tpl, clientId) => {
      if (clientId === "b") throw new Error("offline");
      return { id: `copy-${clientId}` } as Routine;
    });
    renderModal();
    fireEvent.click(screen.getByRole("button", { name: "Select all" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Assign to 3" })));
    expect(onAssigned).toHaveBeenCalledWith(["a", "c"]);
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole("alert")).toHaveTextContent("Assigned to 2 of 3. Couldn't assign to: Bruno.");
    expect(checked()).toEqual(["Bruno"]);
    assign.mockClear();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Assign" })));
    expect(assign.mock.calls.map((call) => call[1])).toEqual(["b"]);
  });

  it("says nobody was assigned when all fail, without reporting an assignment", async () => {
    assign.mockRejectedValue(new Error("offline"));
    renderModal();
    fireEvent.click(box("Ana"));
    fireEvent.click(box("Bruno"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Assign to 2" })));
    expect(screen.getByRole("alert")).toHaveTextContent("Couldn't assign to anyone. Try again.");
    expect(onAssigned).not.toHaveBeenCalled();
  });
});
