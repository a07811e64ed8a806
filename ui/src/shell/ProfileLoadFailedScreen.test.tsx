import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { authStore } from "../session/authStore";
import { ProfileLoadFailedScreen } from "./ProfileLoadFailedScreen";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

type Count = () => Promise<number | null>;
const none: Count = async () => 0;
// Long enough that no timed retry runs during a test that does not ask for one.
const NO_TIMED_RETRY = 3_600_000;

describe("ProfileLoadFailedScreen", () => {
  let loadProfile: ReturnType<typeof vi.fn<(userId: string) => Promise<void>>>;
  let signOut: ReturnType<typeof vi.fn<() => Promise<void>>>;
  beforeEach(() => {
    loadProfile = vi.fn(async () => {});
    signOut = vi.fn(async () => {});
    authStore.setState({ loadProfile, signOut });
  });

  function renderScreen(local: Count = none, queued: Count = none, retryEveryMs = NO_TIMED_RETRY) {
    render(<ProfileLoadFailedScreen userId="u-7" countLocalRows={local} countQueuedCalls={queued} retryEveryMs={retryEveryMs} />);
  }

  it("says the server cannot be reached, offers Retry first, retries for the session user and stays on a failure", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    loadProfile.mockRejectedValueOnce(new Error("offline"));
    renderScreen();
    expect(screen.getByText(/couldn't reach the server to load your profile/)).toBeInTheDocument();
    const [first, second] = screen.getAllByRole("button");
    expect(first).toHaveTextContent("Retry");
    expect(second).toHaveTextContent("Sign out");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Retry" })));
    expect(loadProfile).toHaveBeenCalledWith("u-7");
    expect(logged).toHaveBeenCalledWith("[gym-desktop] retry loadProfile failed:", expect.any(Error));
    expect(screen.getByRole("button", { name: "Retry" })).toBeEnabled();
  });

  it.each<[string, Count, Count, string | null]>([
    ["one queued call", none, async () => 1, "1 change made on this device is waiting to be sent."],
    ["rows and calls together", async () => 2, async () => 1, "3 changes made on this device are waiting to be sent."],
    ["nothing", none, none, null],
  ])("tells how many changes wait here: %s", async (_, local, queued, text) => {
    renderScreen(local, queued);
    if (text) expect(await screen.findByText(text)).toBeInTheDocument();
    else await waitFor(() => expect(screen.queryByText(/waiting to be sent/)).toBeNull());
  });

  it("counts again after a retry when the first count could not be read", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    loadProfile.mockRejectedValue(new Error("server down"));
    const queued = vi.fn<Count>().mockResolvedValueOnce(null).mockResolvedValue(1);
    renderScreen(none, queued);
    await waitFor(() => expect(queued).toHaveBeenCalledTimes(1));
    expect(screen.queryByText(/waiting to be sent/)).toBeNull();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Retry" })));
    expect(await screen.findByText("1 change made on this device is waiting to be sent.")).toBeInTheDocument();
  });

  it("retries by itself when the connection comes back", async () => {
    renderScreen();
    await act(async () => window.dispatchEvent(new Event("online")));
    expect(loadProfile).toHaveBeenCalledWith("u-7");
  });

  it("retries by itself on a timer, as the server may come back while the network stays up", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    loadProfile.mockRejectedValue(new Error("server down"));
    renderScreen(none, none, 20);
    await waitFor(() => expect(loadProfile.mock.calls.length).toBeGreaterThanOrEqual(2));
  });

  it("disables retry while signing out", async () => {
    let finish!: () => void;
    signOut.mockImplementationOnce(() => new Promise<void>((resolve) => (finish = resolve)));
    renderScreen();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Sign out" })));
    expect(screen.getByRole("button", { name: "Retry" })).toBeDisabled();
    await act(async () => finish());
    expect(signOut).toHaveBeenCalledTimes(1);
  });

  describe("with changes made before the restart still on this device", () => {
    it.each<[string, Count, Count, string]>([
      // The sync engine has not started on this screen, so only the queue itself knows of the call.
      ["only a queued call", none, async () => 1, "1 change has not reached the server yet. Signing out discards it."],
      ["rows and calls", async () => 2, async () => 2, "4 changes have not reached the server yet. Signing out discards them."],
      ["that they could not be counted", async () => null, none, "We couldn't check for unsynced changes. Signing out may discard them."],
    ])("asks before signing out, with %s, and keeps everything on cancel", async (_, local, queued, message) => {
      renderScreen(local, queued);
      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Sign out" })));
      expect(await screen.findByText(message)).toBeInTheDocument();
      expect(signOut).not.toHaveBeenCalled();
      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
      expect(screen.queryByText(message)).toBeNull();
      expect(signOut).not.toHaveBeenCalled();
    });

    it("signs out once the user confirms", async () => {
      renderScreen(none, async () => 1);
      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Sign out" })));
      await act(async () => fireEvent.click(await screen.findByRole("button", { name: "Log out anyway" })));
      expect(signOut).toHaveBeenCalledTimes(1);
    });
  });
});
