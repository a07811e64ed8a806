import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createStore } from "zustand/vanilla";
import type { DeadLetterEntry } from "../../sync/push/pendingRows";
import type { SyncFailure } from "../../sync/engine/syncFailures";
import { i18n } from "../../i18n";
import { SyncSection, type SyncMaintenanceState } from "./SyncSection";

function syncState(overrides: Partial<SyncMaintenanceState> = {}) {
  return createStore<SyncMaintenanceState>()(() => ({
    lastSyncAt: null,
    isSyncing: false,
    failures: [],
    deadLettered: [],
    failedAction: null,
    syncNow: vi.fn(async () => {}),
    retryFailures: vi.fn(async () => {}),
    ...overrides,
  }));
}

beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => undefined));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const noDrift = () => null;

describe("the sync section", () => {
  it.each([
    ["es", "16/12/2026"],
    ["it", "16/12/2026"],
    ["en", "12/16/2026"],
  ])("writes the last sync in the interface language %s", async (language, day) => {
    await i18n.changeLanguage(language);
    try {
      render(<SyncSection store={syncState({ lastSyncAt: new Date(2026, 11, 16, 9, 30).getTime() })} schemaDriftError={noDrift} />);
      expect(screen.getByText(new RegExp(`^${day}`))).toBeInTheDocument();
    } finally {
      await i18n.changeLanguage("en");
    }
  });

  it("says when it never synced, and warns of a degraded local database", () => {
    render(<SyncSection store={syncState()} schemaDriftError={() => new Error("missing column")} />);
    expect(screen.getByText("Never synced")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("Part of this app's local database is missing.");
  });

  it("lists failures, a retrying action and given-up rows, and retries them", async () => {
    const retryFailures = vi.fn(async () => {});
    const store = syncState({
      lastSyncAt: Date.parse("2026-12-16T09:30:00Z"),
      failures: [{} as SyncFailure, {} as SyncFailure],
      deadLettered: [{} as DeadLetterEntry],
      failedAction: "register_dues_payment",
      retryFailures,
    });
    render(<SyncSection store={store} schemaDriftError={noDrift} />);
    expect(screen.queryByText("Never synced")).not.toBeInTheDocument();
    expect(screen.queryByText(/local database is missing/)).not.toBeInTheDocument();
    expect(screen.getByText("2 changes could not be saved to the server")).toBeInTheDocument();
    expect(screen.getByText("An action failed and will retry")).toBeInTheDocument();
    expect(screen.getByText(/^1 change was given up on after repeated failures/)).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await waitFor(() => expect(retryFailures).toHaveBeenCalledOnce());
  });

  it("shows a failed manual sync and cannot start one while a cycle runs", async () => {
    const syncNow = vi.fn(async () => {
      throw new TypeError("Failed to fetch");
    });
    const store = syncState({ syncNow });
    render(<SyncSection store={store} schemaDriftError={noDrift} />);
    fireEvent.click(screen.getByRole("button", { name: "Sync now" }));
    expect(await screen.findByRole("alert")).toBeInTheDocument();
    store.setState({ isSyncing: true });
    await waitFor(() => expect(screen.getByRole("button", { name: "Sync now" })).toBeDisabled());
  });
});
