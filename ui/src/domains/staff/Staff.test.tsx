import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import type { Gym, Membership, Profile } from "../../backend/mappers";
import { ToastProvider } from "../../components/toasts";
import { i18n } from "../../i18n";
import { authStore } from "../../session/authStore";
import { INITIAL_GYM_STATE, gymStore } from "../../session/gym/gymStore";
import { INITIAL_INVITE_STATE, inviteStore } from "./inviteStore";
import Staff from "./Staff";
import { StaffChangeRefusedError } from "./staffErrors";
import type { StaffMember } from "./staffRoster";
import { INITIAL_STAFF_STATE, staffStore, type StaffState } from "./staffStore";

const gym = { id: "g-1", name: "Forge Gym", currency: "EUR" } as Gym;
const me: Profile = { id: "olga", email: "olga@gym.test", fullName: "Olga Owner", notificationPrefs: {}, createdAt: "", updatedAt: "" };

function m(id: string, profileId: string, role: string, status = "active"): Membership {
  return { id, gymId: "g-1", profileId, role, status, joinedAt: "2026-01-01T00:00:00Z", createdAt: "", updatedAt: "" };
}

function person(id: string, name: string | undefined, memberships: Membership[], counts: [number, number] = [0, 0]): StaffMember {
  return {
    profile: { id, email: `${id}@gym.test`, fullName: name, role: "client", createdAt: "", updatedAt: "" },
    memberships,
    assignedClientsCount: counts[0],
    weeklyClassesCount: counts[1],
  };
}

let actions: { loadStaff: Mock<StaffState["loadStaff"]>; cancelInvite: Mock<StaffState["cancelInvite"]>; removeStaff: Mock<StaffState["removeStaff"]> };

function seed(owner: StaffMember | null, staff: StaffMember[], options: { loadFails?: boolean } = {}) {
  actions = {
    loadStaff: vi.fn(async () => {
      if (options.loadFails) {
        staffStore.setState({ error: "Couldn't read the staff." });
        throw new Error("boom");
      }
    }),
    cancelInvite: vi.fn(async () => {}),
    removeStaff: vi.fn(async () => {}),
  };
  staffStore.setState({ ...INITIAL_STAFF_STATE, owner, staff, loaded: true, ...actions });
}

const rowOf = (text: string) => screen.getByText(text).closest("tr") as HTMLElement;
const bodyRows = () => screen.getAllByRole("row").slice(1);

async function renderScreen() {
  render(
    <ToastProvider>
      <Staff />
    </ToastProvider>,
  );
  await act(async () => {});
}

const owner = person("olga", "Olga Owner", [m("own", "olga", "owner")]);
const ann = person("ann", "Ann Admin", [m("ann-a", "ann", "admin"), m("ann-t", "ann", "trainer", "pending")], [3, 2]);
const pete = person("pete", undefined, [m("pete-p", "pete", "practitioner")]);
const olgaTrainer = person("olga", "Olga Owner", [m("olga-t", "olga", "trainer")]);

beforeEach(async () => {
  await i18n.changeLanguage("en");
  gymStore.setState({ ...INITIAL_GYM_STATE, gym, activeGymId: gym.id, loaded: true, membership: m("own", "olga", "owner") });
  authStore.setState({ profile: me, isAuthenticated: true });
  inviteStore.setState({ ...INITIAL_INVITE_STATE, loadInvites: vi.fn(async () => {}) });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("staff screen", () => {
  it("shows the owner first with their other roles and no action, then each person with roles, counts and one action", async () => {
    seed(owner, [pete, olgaTrainer, ann]);
    await renderScreen();
    expect(actions.loadStaff).toHaveBeenCalledWith("g-1");
    expect(inviteStore.getState().loadInvites).toHaveBeenCalledWith("g-1");
    expect(bodyRows().map((row) => within(row).getAllByRole("cell")[0].textContent)).toEqual([
      "OOlga Ownerolga@gym.test",
      "Ppete@gym.test",
      "AAnn Adminann@gym.test",
    ]);
    const olga = rowOf("Olga Owner");
    expect(within(olga).getByText("Owner")).toBeInTheDocument();
    expect(within(olga).getByText("Trainer")).toBeInTheDocument();
    expect(within(olga).getByText("Gym owner")).toBeInTheDocument();
    expect(within(olga).queryByRole("button")).toBeNull();

    const annRow = rowOf("Ann Admin");
    expect(within(annRow).getAllByRole("cell").slice(1, 4).map((cell) => cell.textContent)).toEqual(["AdminTrainerPending", "3", "2"]);
    expect(within(annRow).getByRole("button", { name: "Cancel invite" })).toBeInTheDocument();
    expect(within(rowOf("pete@gym.test")).getByRole("button", { name: "Remove" })).toBeInTheDocument();
  });

  it("sorts by roles on their joined, sorted names", async () => {
    seed(null, [pete, ann]);
    await renderScreen();
    fireEvent.click(screen.getByRole("columnheader", { name: /Roles/ }));
    expect(bodyRows().map((row) => within(row).getAllByRole("cell")[0].textContent)).toEqual([
      "AAnn Adminann@gym.test",
      "Ppete@gym.test",
    ]);
  });

  it("asks before removing someone and removes that membership", async () => {
    seed(owner, [pete]);
    await renderScreen();
    fireEvent.click(within(rowOf("pete@gym.test")).getByRole("button", { name: "Remove" }));
    const dialog = screen.getByRole("dialog");
    expect(dialog).toHaveTextContent("Remove pete@gym.test from the gym?");
    expect(actions.removeStaff).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Confirm" })));
    expect(actions.removeStaff).toHaveBeenCalledWith("pete-p");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("cancels a pending staff invitation of the person's role after confirmation", async () => {
    seed(owner, [ann]);
    await renderScreen();
    fireEvent.click(within(rowOf("Ann Admin")).getByRole("button", { name: "Cancel invite" }));
    expect(screen.getByRole("dialog")).toHaveTextContent("Cancel the pending invite for Ann Admin?");
    await act(async () => fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Confirm" })));
    expect(actions.cancelInvite).toHaveBeenCalledWith("g-1", "ann", "trainer");
  });

  it("keeps the dialog open and shows a refused change", async () => {
    seed(owner, [pete]);
    actions.removeStaff.mockRejectedValue(new StaffChangeRefusedError("notAllowed"));
    await renderScreen();
    fireEvent.click(within(rowOf("pete@gym.test")).getByRole("button", { name: "Remove" }));
    await act(async () => fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Confirm" })));
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(screen.getByText("Only the gym's owner or an admin can remove staff.")).toBeInTheDocument();
  });

  it("offers no staff changes to someone who is not an owner or admin, nor removing oneself", async () => {
    gymStore.setState({ membership: m("pete-p", "pete", "practitioner") });
    authStore.setState({ profile: { ...me, id: "pete" } });
    seed(owner, [pete, ann]);
    await renderScreen();
    expect(within(rowOf("pete@gym.test")).queryByRole("button")).toBeNull();
    expect(within(rowOf("Ann Admin")).queryByRole("button")).toBeNull();
  });

  it("shows a failed load above the empty state rather than endless loading rows", async () => {
    seed(null, [], { loadFails: true });
    await renderScreen();
    expect(screen.getByRole("alert")).toHaveTextContent("Couldn't read the staff.");
    expect(screen.getByText("No staff yet")).toBeInTheDocument();
    fireEvent.click(screen.getAllByRole("button", { name: "Add staff" })[1]);
    expect(within(screen.getByRole("dialog")).getByText("Invite a staff member")).toBeInTheDocument();
    expect(within(screen.getByRole("dialog")).getByLabelText("Role")).toBeInTheDocument();
  });
});
