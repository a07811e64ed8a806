import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createIdleSyncStatus, SyncStatusProvider } from "../components/syncStatus";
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
    render(<ProfileLoadFailedScreen userId="u-7" countLocalRows={async () => 0} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Sign out" })));
    expect(screen.getByRole("button", { name: "Retry" })).toBeDisabled();
    await act(async () => finish());
    expect(signOut).toHaveBeenCalledTimes(1);
  });

  describe("with changes made before the restart still on this device", () => {
    // Two queued calls and two pending rows, as after a restart without a connection.
    function renderWithUnsent(localRows: number | null) {
      const status = createIdleSyncStatus();
      status.setState({ pendingActions: 2 });
      render(
        <SyncStatusProvider store={status}>
          <ProfileLoadFailedScreen userId="u-7" countLocalRows={async () => localRows} />
        </SyncStatusProvider>,
      );
    }

    it.each<[string, number | null, string]>([
      ["the count", 2, "4 changes have not reached the server yet. Signing out discards them."],
      ["that they could not be counted", null, "We couldn't check for unsynced changes. Signing out may discard them."],
    ])("asks before signing out, with %s, and keeps everything on cancel", async (_, localRows, message) => {
      renderWithUnsent(localRows);
      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Sign out" })));
      expect(await screen.findByText(message)).toBeInTheDocument();
      expect(signOut).not.toHaveBeenCalled();
      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
      expect(screen.queryByText(message)).toBeNull();
      expect(signOut).not.toHaveBeenCalled();
    });

    it("signs out once the user confirms", async () => {
      renderWithUnsent(2);
      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Sign out" })));
      await act(async () => fireEvent.click(await screen.findByRole("button", { name: "Log out anyway" })));
      expect(signOut).toHaveBeenCalledTimes(1);
    });
  });
});
