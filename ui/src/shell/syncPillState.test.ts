import { describe, expect, it } from "vitest";
import { countUnsentChanges, syncPillDetail, syncPillState, type SyncPillInput, type SyncPillState } from "./syncPillState";
import { countUnsentForLogout } from "../session/signOut/unsentChanges";

const idle: SyncPillInput = { isOnline: true, isSyncing: false, hasPendingChanges: false, pendingUnknown: false, failureCount: 0, deadLetterCount: 0 };

describe("syncPillState", () => {
  // Each row shows a rule beating every rule below it.
  const rows: [string, Partial<SyncPillInput>, SyncPillState][] = [
    ["given-up rows beat being offline and everything else", { deadLetterCount: 1, isOnline: false, failureCount: 2, isSyncing: true, hasPendingChanges: true }, "attention"],
    ["a notice of a dropped change beats being offline, syncing and pending", { droppedCount: 1, isOnline: false, isSyncing: true, hasPendingChanges: true }, "attention"],
    ["offline beats push failures, syncing and pending", { isOnline: false, failureCount: 2, isSyncing: true, hasPendingChanges: true, pendingUnknown: true }, "offline"],
    ["offline beats an unreachable backend", { isOnline: false, backendUnreachable: true }, "offline"],
    ["an unreachable backend beats push failures and pending", { backendUnreachable: true, failureCount: 1, hasPendingChanges: true }, "unreachable"],
    ["a retry under way shows as syncing, not unreachable", { backendUnreachable: true, isSyncing: true }, "syncing"],
    ["push failures beat syncing and pending", { failureCount: 1, isSyncing: true, hasPendingChanges: true }, "attention"],
    ["a cycle under way shows as syncing, not as incomplete", { syncIncomplete: true, isSyncing: true }, "syncing"],
    ["push failures beat an incomplete sync", { syncIncomplete: true, failureCount: 1 }, "attention"],
    ["an incomplete sync beats pending changes and is never synced", { syncIncomplete: true, hasPendingChanges: true }, "incomplete"],
    ["an incomplete sync with nothing waiting", { syncIncomplete: true }, "incomplete"],
    ["syncing beats pending", { isSyncing: true, hasPendingChanges: true, pendingUnknown: true }, "syncing"],
    ["pending changes", { hasPendingChanges: true }, "pending"],
    ["an unknown local count", { pendingUnknown: true }, "pending"],
    ["nothing to do", {}, "synced"],
  ];
  it.each(rows)("%s", (_label, patch, expected) => {
    expect(syncPillState({ ...idle, ...patch })).toBe(expected);
  });
});

describe("syncPillDetail", () => {
  const at = Date.parse("2026-05-01T09:07:00Z");
  it.each([
    ["attention with given-up rows", { state: "attention", notSent: 1, pendingCount: 4, lastSyncAt: at }, { kind: "notSent", count: 1 }],
    ["attention from a push failure only", { state: "attention", notSent: 0, pendingCount: 4, lastSyncAt: at }, null],
    ["offline with waiting changes", { state: "offline", notSent: 0, pendingCount: 5, lastSyncAt: at }, { kind: "waiting", count: 5 }],
    ["pending with an unknown count", { state: "pending", notSent: 0, pendingCount: null, lastSyncAt: at }, null],
    ["unreachable with one change waiting", { state: "unreachable", notSent: 0, pendingCount: 1, lastSyncAt: at }, { kind: "waiting", count: 1 }],
    ["incomplete with changes waiting", { state: "incomplete", notSent: 0, pendingCount: 2, lastSyncAt: at }, { kind: "waiting", count: 2 }],
    ["incomplete never shows the time of a sync", { state: "incomplete", notSent: 0, pendingCount: 0, lastSyncAt: at }, null],
    ["offline with nothing waiting", { state: "offline", notSent: 0, pendingCount: 0, lastSyncAt: at }, null],
    ["synced, never synced yet", { state: "synced", notSent: 0, pendingCount: 0, lastSyncAt: null }, null],
    ["synced after a sync", { state: "synced", notSent: 0, pendingCount: 0, lastSyncAt: at }, { kind: "lastSync", at }],
    ["syncing", { state: "syncing", notSent: 2, pendingCount: 3, lastSyncAt: at }, null],
  ] as const)("%s", (_label, input, expected) => {
    expect(syncPillDetail(input)).toEqual(expected);
  });

  it("one given-up row while offline reads attention with one not sent", () => {
    const state = syncPillState({ ...idle, isOnline: false, deadLetterCount: 1, hasPendingChanges: true });
    expect(syncPillDetail({ state, notSent: 1, pendingCount: 1, lastSyncAt: null })).toEqual({ kind: "notSent", count: 1 });
  });
});

describe("unsent changes at logout", () => {
  it("is unknown when the local rows cannot be counted", () => {
    expect(countUnsentChanges(3, 1, null)).toBeNull();
    expect(countUnsentChanges(3, 1, 2)).toBe(6);
  });

  it("counts a refused row that is still pending only once", async () => {
    const failures = [
      { table: "gyms", rowId: "a" },
      { table: "routines", rowId: "b" },
    ];
    const count = await countUnsentForLogout({
      failures,
      countUnsyncedLocalRows: async () => 2,
      countQueuedCalls: async () => 0,
      isPending: async () => true,
    });
    expect(count).toBe(2);
  });

  it.each([
    ["adds nothing for failures whose row is still pending or no longer pending", ["pending", "gone"], 3 + 1],
    ["is unknown when a failure's row cannot be checked", ["pending", "unreadable"], null],
  ])("%s", async (_name, ids, expected) => {
    const count = await countUnsentForLogout({
      failures: ids.map((rowId) => ({ table: "gyms", rowId })),
      countUnsyncedLocalRows: async () => 1,
      countQueuedCalls: async () => 3,
      isPending: async (_table, id) => {
        if (id === "unreadable") throw new Error("db closed");
        return id === "pending";
      },
    });
    expect(count).toBe(expected);
  });

  it.each<[string, number | null, number | null]>([
    ["the local count", null, 0],
    ["the queue count", 0, null],
  ])("is unknown when %s fails", async (_name, local, queued) => {
    await expect(
      countUnsentForLogout({ failures: [], countUnsyncedLocalRows: async () => local, countQueuedCalls: async () => queued }),
    ).resolves.toBeNull();
  });
});
