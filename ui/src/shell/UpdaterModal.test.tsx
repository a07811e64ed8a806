import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DownloadEvent, UpdateHandle } from "../native/updater";
import { releaseNoteLines } from "./ReleaseNotesList";
import { UpdaterModal, type UpdaterCommands } from "./UpdaterModal";

afterEach(cleanup);

const handle: UpdateHandle = {
  rid: 7,
  version: "0.2.0",
  currentVersion: "0.1.3",
  date: null,
  body: "## Faster sync\n- Offline banner\n\n* Fixed login",
};

function controlled(found: UpdateHandle | null = handle) {
  let emit: (event: DownloadEvent) => void = () => {};
  let finishInstall: (error?: unknown) => void = () => {};
  const commands: UpdaterCommands = {
    check: vi.fn(async () => found),
    downloadAndInstall: vi.fn(
      (_update, onEvent) =>
        new Promise<void>((resolve, reject) => {
          emit = onEvent;
          finishInstall = (error) => (error ? reject(error) : resolve());
        }),
    ),
    restart: vi.fn(async () => {}),
  };
  return {
    commands,
    emit: (event: DownloadEvent) => act(() => emit(event)),
    finish: async (error?: unknown) => act(async () => finishInstall(error)),
  };
}

describe("release notes", () => {
  it("drops markers and blank lines", () => {
    expect(releaseNoteLines(handle.body)).toEqual(["Faster sync", "Offline banner", "Fixed login"]);
  });

  it("keeps a dash not followed by white space, and strips trailing blanks", () => {
    expect(releaseNoteLines("-dash kept  \n   ####### seven\n  #  heading")).toEqual(["-dash kept", "   ####### seven", "heading"]);
  });
});

describe("UpdaterModal", () => {
  it("shows nothing without an update or when the check fails", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const none = controlled(null);
    const { unmount } = render(<UpdaterModal commands={none.commands} />);
    await act(async () => {});
    expect(screen.queryByRole("dialog")).toBeNull();
    unmount();
    const failing = controlled();
    failing.commands.check = vi.fn(async () => Promise.reject(new Error("offline")));
    render(<UpdaterModal commands={failing.commands} />);
    await act(async () => {});
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows nothing for a check that finishes after the layout has gone", async () => {
    let answer!: (value: UpdateHandle) => void;
    const ctl = controlled();
    ctl.commands.check = () => new Promise((resolve) => (answer = resolve));
    const { unmount } = render(<UpdaterModal commands={ctl.commands} />);
    unmount();
    await act(async () => answer(handle));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("downloads with progress, cannot be closed meanwhile, installs and restarts", async () => {
    const ctl = controlled();
    render(<UpdaterModal commands={ctl.commands} />);
    expect(await screen.findByText("Version 0.2.0 is ready to install")).toBeInTheDocument();
    expect(screen.getByText("You're currently on 0.1.3")).toBeInTheDocument();
    expect(screen.getAllByRole("listitem").map((li) => li.textContent)).toEqual(["Faster sync", "Offline banner", "Fixed login"]);

    fireEvent.click(screen.getByRole("button", { name: /Install and restart/ }));
    expect(screen.getByText("Downloading update…")).toBeInTheDocument();
    const fill = () => (screen.getByRole("progressbar").firstElementChild as HTMLElement).style.width;
    expect(fill()).toBe("40%");

    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "Later" }));
    expect(screen.getByRole("dialog")).toBeInTheDocument();

    ctl.emit({ event: "Started", data: { contentLength: 200 } });
    ctl.emit({ event: "Progress", data: { chunkLength: 50 } });
    ctl.emit({ event: "Progress", data: { chunkLength: 49 } });
    expect(screen.getByText("Downloading update… 50%")).toBeInTheDocument();
    expect(fill()).toBe("50%");
    ctl.emit({ event: "Finished" });
    expect(screen.getByText("Installing…")).toBeInTheDocument();
    await ctl.finish();
    expect(ctl.commands.restart).toHaveBeenCalledTimes(1);
  });

  it("keeps the bar at 40 % while the size is not announced", async () => {
    const ctl = controlled();
    render(<UpdaterModal commands={ctl.commands} />);
    fireEvent.click(await screen.findByRole("button", { name: /Install and restart/ }));
    ctl.emit({ event: "Started", data: {} });
    ctl.emit({ event: "Progress", data: { chunkLength: 5000 } });
    expect(screen.getByText("Downloading update…")).toBeInTheDocument();
    expect((screen.getByRole("progressbar").firstElementChild as HTMLElement).style.width).toBe("40%");
  });

  it("a failed install offers a retry that starts again", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const ctl = controlled();
    render(<UpdaterModal commands={ctl.commands} />);
    fireEvent.click(await screen.findByRole("button", { name: /Install and restart/ }));
    await ctl.finish(new Error("bad signature"));
    expect(screen.getByText("The update couldn't be installed. Please try again.")).toBeInTheDocument();
    expect(ctl.commands.restart).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: /Retry/ }));
    expect(ctl.commands.downloadAndInstall).toHaveBeenCalledTimes(2);
    expect(screen.getByText("Downloading update…")).toBeInTheDocument();
  });

  it("a restart that fails after a good install says the update is installed, not that it failed", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const ctl = controlled();
    ctl.commands.restart = vi.fn(async () => Promise.reject(new Error("exec failed")));
    render(<UpdaterModal commands={ctl.commands} />);
    fireEvent.click(await screen.findByRole("button", { name: /Install and restart/ }));
    await ctl.finish();
    expect(screen.queryByText("The update couldn't be installed. Please try again.")).toBeNull();
    expect(screen.getByText("The update is installed. Restart Korvane Gym to start using it.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: /Restart now/ }));
    await act(async () => {});
    expect(ctl.commands.restart).toHaveBeenCalledTimes(2);
    expect(ctl.commands.downloadAndInstall).toHaveBeenCalledTimes(1);
  });

  it("once closed it stays closed", async () => {
    const ctl = controlled();
    render(<UpdaterModal commands={ctl.commands} />);
    fireEvent.click(await screen.findByRole("button", { name: "Later" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(ctl.commands.check).toHaveBeenCalledTimes(1);
  });
});
