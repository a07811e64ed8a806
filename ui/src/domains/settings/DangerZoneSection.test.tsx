import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { i18n } from "../../i18n";
import { DangerZoneSection } from "./DangerZoneSection";

type DeleteCall = (fn: "delete_account") => Promise<{ error: unknown }>;
let rpc: Mock<DeleteCall>;
let endDeletedSession: Mock<() => Promise<void>>;
beforeEach(() => {
  rpc = vi.fn<DeleteCall>(async () => ({ error: null }));
  endDeletedSession = vi.fn(async () => {});
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(async () => {
  cleanup();
  vi.restoreAllMocks();
  await i18n.changeLanguage("en");
});

function show(online = true) {
  render(<DangerZoneSection profileId="p-1" rpc={rpc} isOnline={() => online} endDeletedSession={endDeletedSession} />);
}

const deleteButton = () => screen.getByRole("button", { name: /delete my account|eliminar mi cuenta/ });

describe("the typed confirmation", () => {
  it("in Spanish takes the Spanish word in lower case with blanks, not the English one", async () => {
    await i18n.changeLanguage("es");
    show();
    const field = screen.getByLabelText("Escribe ELIMINAR para confirmar");
    expect(field).toHaveAttribute("placeholder", "ELIMINAR");
    fireEvent.change(field, { target: { value: "DELETE" } });
    expect(deleteButton()).toBeDisabled();
    fireEvent.change(field, { target: { value: "  eliminar " } });
    expect(deleteButton()).toBeEnabled();
  });
});

describe("deleting", () => {
  function confirm() {
    fireEvent.change(screen.getByLabelText("Type DELETE to confirm"), { target: { value: "delete" } });
    fireEvent.click(deleteButton());
  }

  it("ends the deleted account's session after the server has deleted it", async () => {
    show();
    confirm();
    await waitFor(() => expect(endDeletedSession).toHaveBeenCalledOnce());
    expect(rpc).toHaveBeenCalledWith("delete_account");
  });

  it("calls nothing offline", async () => {
    show(false);
    confirm();
    expect(await screen.findByRole("alert")).toHaveTextContent("You're offline. Account deletion needs an internet connection");
    expect(rpc).not.toHaveBeenCalled();
    expect(endDeletedSession).not.toHaveBeenCalled();
  });

  it.each([
    ["an owner's refusal", { code: "23503", message: "transfer or close your gyms before deleting the account" }, "You're the only owner of one or more gyms."],
    ["an owner's refusal in words only", { code: "XX000", message: "transfer or close" }, "You're the only owner of one or more gyms."],
    ["any other refusal", { code: "XX000", message: "internal error" }, "Something went wrong. Please try again."],
  ])("keeps the session on %s", async (_label, error, text) => {
    rpc.mockResolvedValueOnce({ error });
    show();
    confirm();
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
    expect(endDeletedSession).not.toHaveBeenCalled();
    expect(deleteButton()).toBeEnabled();
  });
});
