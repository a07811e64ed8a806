import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PasswordAuth } from "./passwordChange";
import { SecuritySection } from "./SecuritySection";

let auth: { [K in keyof PasswordAuth]: ReturnType<typeof vi.fn> };
beforeEach(() => {
  auth = {
    getUser: vi.fn(async () => ({ data: { user: { email: "ana@gym.test" } }, error: null })),
    signInWithPassword: vi.fn(async () => ({ error: null })),
    updateUser: vi.fn(async () => ({ error: null })),
  };
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function fill(current: string, next: string, confirmation: string) {
  fireEvent.change(screen.getByLabelText("Current password"), { target: { value: current } });
  fireEvent.change(screen.getByLabelText("New password"), { target: { value: next } });
  fireEvent.change(screen.getByLabelText("Confirm new password"), { target: { value: confirmation } });
  fireEvent.click(screen.getByRole("button", { name: "Change password" }));
}

describe("changing the password", () => {
  it("shows only the length error for 7 characters, even when the confirmation differs", () => {
    render(<SecuritySection auth={auth as unknown as PasswordAuth} online />);
    fill("old-secret", "abcdefg", "different");
    expect(screen.getByText("Password must be at least 8 characters.")).toBeInTheDocument();
    expect(screen.queryByText("Passwords don't match.")).not.toBeInTheDocument();
    expect(auth.getUser).not.toHaveBeenCalled();
  });

  it("changes nothing when the current password is wrong", async () => {
    auth.signInWithPassword.mockResolvedValueOnce({ error: { message: "Invalid login credentials" } });
    render(<SecuritySection auth={auth as unknown as PasswordAuth} online />);
    fill("guess", "brand-new-pass", "brand-new-pass");
    expect(await screen.findByRole("alert")).toHaveTextContent("Something went wrong. Please try again.");
    expect(auth.updateUser).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Change password" })).toBeEnabled();
  });

  it("empties the fields after a change", async () => {
    render(<SecuritySection auth={auth as unknown as PasswordAuth} online />);
    fill("old-secret", "brand-new-pass", "brand-new-pass");
    expect(await screen.findByRole("status")).toHaveTextContent("Password updated.");
    expect(auth.updateUser).toHaveBeenCalledWith({ password: "brand-new-pass" });
    for (const label of ["Current password", "New password", "Confirm new password"]) expect(screen.getByLabelText(label)).toHaveValue("");
  });

  it("cannot be submitted offline", async () => {
    render(<SecuritySection auth={auth as unknown as PasswordAuth} online={false} />);
    fill("old-secret", "brand-new-pass", "brand-new-pass");
    await waitFor(() => expect(screen.getByRole("button", { name: "Change password" })).toBeDisabled());
    expect(auth.getUser).not.toHaveBeenCalled();
  });
});
