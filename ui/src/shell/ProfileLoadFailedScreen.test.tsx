import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { authStore } from "../session/authStore";
import { ProfileLoadFailedScreen } from "./ProfileLoadFailedScreen";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("ProfileLoadFailedScreen", () => {
  let loadProfile: ReturnType<typeof vi.fn<(userId: string) => Promise<void>>>;
  let signOut: ReturnType<typeof vi.fn<() => Promise<void>>>;
  beforeEach(() => {
    loadProfile = vi.fn(async () => {});
    signOut = vi.fn(async () => {});
    authStore.setState({ loadProfile, signOut });
  });

  it("retries for the session user and stays on a failure, logged", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    loadProfile.mockRejectedValueOnce(new Error("offline"));
    render(<ProfileLoadFailedScreen userId="u-7" />);
    expect(screen.getByText("We couldn't load your profile. You can retry or sign out and try again.")).toBeInTheDocument();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Retry" })));
    expect(loadProfile).toHaveBeenCalledWith("u-7");
    expect(logged).toHaveBeenCalledWith("[gym-desktop] retry loadProfile failed:", expect.any(Error));
    expect(screen.getByRole("button", { name: "Retry" })).toBeEnabled();
  });

  it("disables retry while signing out", async () => {
    let finish!: () => void;
    signOut.mockImplementationOnce(() => new Promise<void>((resolve) => (finish = resolve)));
    render(<ProfileLoadFailedScreen userId="u-7" />);
    fireEvent.click(screen.getByRole("button", { name: "Sign out" }));
    expect(screen.getByRole("button", { name: "Retry" })).toBeDisabled();
    await act(async () => finish());
    expect(signOut).toHaveBeenCalledTimes(1);
  });
});
