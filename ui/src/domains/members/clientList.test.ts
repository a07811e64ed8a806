import { describe, expect, it } from "vitest";
import { clientRowFixture as row } from "./clientRowFixture";
import { clientStatusCounts, joinRequestErrorKey, membersListView, visibleClients } from "./clientList";
import type { ClientFilter } from "./memberStore";

const all: ClientFilter = { search: "", status: "all" };

describe("visibleClients", () => {
  it("puts join requests first, then overdue, then due today, keeping the store's order within a rank", () => {
    // The store gives newest join first; ranks must win over that order.
    const rows = [
      row({ id: "up", status: "upToDate" }),
      row({ id: "over-new", status: "overdue" }),
      row({ id: "today", status: "dueToday" }),
      row({ id: "paused", status: "paused" }),
      row({ id: "over-old", status: "overdue" }),
      row({ id: "pending", status: "pending" }),
      row({ id: "none", status: "noPlan" }),
    ];
    expect(visibleClients(rows, all).map((r) => r.profile.id)).toEqual([
      "pending",
      "over-new",
      "over-old",
      "today",
      "up",
      "paused",
      "none",
    ]);
  });

  it.each([
    ["name or e-mail, any case, in rank order", { search: "  ANN ", status: "all" }, ["joanne", "ann", "mail"]],
    ["e-mail", { search: "annex@", status: "all" }, ["mail"]],
    ["search and status together", { search: "ann", status: "overdue" }, ["joanne"]],
    ["status only", { search: "", status: "noPlan" }, ["mail"]],
    ["name without its accents", { search: "fernandez", status: "all" }, ["accented"]],
    ["name with accents typed", { search: "FERNÁNDEZ", status: "all" }, ["accented"]],
  ] as const)("filters by %s", (_label, filter, expected) => {
    const rows = [
      row({ id: "ann", name: "Ann Lee", status: "upToDate" }),
      row({ id: "joanne", name: "Joanne Park", status: "overdue" }),
      row({ id: "mail", email: "annex@gym.test", status: "noPlan" }),
      row({ id: "bob", name: "Bob", status: "overdue" }),
      row({ id: "accented", name: "Lucía Fernández", status: "paused" }),
    ];
    expect(visibleClients(rows, filter).map((r) => r.profile.id)).toEqual(expected);
  });
});

describe("clientStatusCounts", () => {
  it("counts only rows matching the search, whatever the status filter", () => {
    const rows = [
      row({ id: "a", name: "Ann", status: "overdue" }),
      row({ id: "b", name: "Hanna", status: "overdue" }),
      row({ id: "c", name: "Joanne", status: "pending" }),
      row({ id: "d", name: "Bob", status: "overdue" }),
    ];
    const counts = clientStatusCounts(rows, "ANN");
    expect(counts).toMatchObject({ all: 3, overdue: 2, pending: 1, upToDate: 0, inactive: 0 });
  });
});

describe("membersListView", () => {
  const base = { booted: true, loading: false, visibleCount: 0, memberCount: 0, filter: all };
  it.each([
    ["not booted yet", { booted: false }, "table"],
    ["loading", { loading: true }, "table"],
    ["rows visible", { visibleCount: 2, memberCount: 2 }, "table"],
    ["members but the search matches none", { memberCount: 3, filter: { search: "zz", status: "all" } }, "noMatch"],
    ["members but a blank search", { memberCount: 3, filter: { search: "   ", status: "all" } }, "empty"],
    ["no members, status filter set", { filter: { search: "", status: "overdue" } }, "empty"],
  ] as const)("%s -> %s", (_label, patch, expected) => {
    expect(membersListView({ ...base, ...patch })).toBe(expected);
  });
});

describe("joinRequestErrorKey", () => {
  it.each([
    [new Error("membership_not_pending"), "clients.notPending"],
    [new Error("membership_not_allowed"), "clients.notAllowed"],
    [new Error("Failed to fetch"), null],
  ])("%s -> %s", (error, key) => {
    expect(joinRequestErrorKey(error)).toBe(key);
  });
});
