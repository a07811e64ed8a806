import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { OwnershipTransferOfflineError, TransferTargetNotEligibleError } from "../../session/gym/gymStore";
import { TransferOwnershipSection } from "./TransferOwnershipSection";
import type { TransferCandidate } from "./transferCandidates";

const gym = { id: "g-1", name: "Forja Madrid" };
const candidates: TransferCandidate[] = [
  { profileId: "p-2", label: "Bea Admin" },
  { profileId: "p-3", label: "coach@gym.test" },
];

let transferOwnership: Mock<(newOwnerId: string) => Promise<void>>;
beforeEach(() => {
  transferOwnership = vi.fn(async () => {});
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function show(role: string, list: TransferCandidate[] = candidates) {
  const loadCandidates = vi.fn(async () => list);
  const view = render(
    <TransferOwnershipSection gym={gym} viewerRole={role} profileId="p-1" loadCandidates={loadCandidates} transferOwnership={transferOwnership} />,
  );
  return { ...view, loadCandidates };
}

const action = () => screen.getByRole("button", { name: /transfer this gym/ });

describe("the transfer section", () => {
  it("renders only for the owner", () => {
    const { container, loadCandidates } = show("admin");
    expect(container).toBeEmptyDOMElement();
    expect(loadCandidates).not.toHaveBeenCalled();
  });

  it("offers only the note when nobody can receive the gym", async () => {
    show("owner", []);
    expect(await screen.findByText(/Only active staff can receive a gym/)).toBeInTheDocument();
    expect(screen.queryByRole("combobox")).not.toBeInTheDocument();
  });

  it("needs a candidate and the gym's name exactly, blanks aside", async () => {
    const { loadCandidates } = show("owner");
    const select = await screen.findByRole("combobox", { name: "New owner" });
    expect(loadCandidates).toHaveBeenCalledWith("g-1", "p-1");
    const typed = screen.getByLabelText("Type the gym name to confirm");
    fireEvent.change(typed, { target: { value: "Forja Madrid" } });
    expect(action()).toBeDisabled();
    fireEvent.change(select, { target: { value: "p-2" } });
    fireEvent.change(typed, { target: { value: "forja madrid" } });
    expect(action()).toBeDisabled();
    fireEvent.change(typed, { target: { value: "  Forja Madrid " } });
    expect(action()).toBeEnabled();
    fireEvent.click(action());
    await waitFor(() => expect(transferOwnership).toHaveBeenCalledExactlyOnceWith("p-2"));
  });

  it.each([
    ["offline", new OwnershipTransferOfflineError(), "You're offline. Transferring ownership needs an internet connection"],
    ["a target no longer eligible", new TransferTargetNotEligibleError(), "That person is no longer active staff of this gym."],
  ])("tells the user when %s", async (_label, failure, text) => {
    transferOwnership.mockRejectedValueOnce(failure);
    show("owner");
    fireEvent.change(await screen.findByRole("combobox", { name: "New owner" }), { target: { value: "p-3" } });
    fireEvent.change(screen.getByLabelText("Type the gym name to confirm"), { target: { value: "Forja Madrid" } });
    fireEvent.click(action());
    expect(await screen.findByText(new RegExp(text.replace(/[.?]/g, "\\$&")))).toBeInTheDocument();
    expect(action()).toBeEnabled();
  });
});
