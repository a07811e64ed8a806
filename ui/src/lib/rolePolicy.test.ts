import { describe, expect, it } from "vitest";
import {
  canCollectPayment,
  dashboardWidgetsForRole,
  homePathForRole,
  isAdminRole,
  isPathAllowedForRole,
  isPathUnder,
  isPractitionerRole,
  navItemsForRole,
  ownershipTransferCandidates,
  pickPrimaryMembership,
} from "./rolePolicy";

const ROLES = ["owner", "admin", "practitioner", "trainer", "nutritionist", "client", undefined, null, ""];

describe("role predicates, sections and home", () => {
  it.each(ROLES)("role %s", (role) => {
    const admin = role === "owner" || role === "admin";
    const practitioner = role === "practitioner";
    expect(isAdminRole(role)).toBe(admin);
    expect(isPractitionerRole(role)).toBe(practitioner);
    expect(homePathForRole(role)).toBe(practitioner ? "/agenda" : "/");
    expect(dashboardWidgetsForRole(role)).toEqual({
      adminKpis: admin,
      needsAttention: admin,
      expiringMemberships: admin,
    });
    expect(navItemsForRole(role)).toEqual(
      admin
        ? ["dashboard", "clients", "staff", "classes", "routines", "finances", "services", "agenda", "patients"]
        : practitioner
          ? ["agenda", "patients", "availability"]
          : [],
    );
  });

  it("hands out a fresh list each time", () => {
    navItemsForRole("owner").pop();
    expect(navItemsForRole("owner")).toHaveLength(9);
  });
});

describe("paths", () => {
  it.each([
    ["/agenda", "/agenda", true],
    ["/agenda/2024-05-01", "/agenda", true],
    ["/agendas", "/agenda", false],
    ["/agenda-old", "/agenda", false],
    ["/", "/agenda", false],
  ])("isPathUnder(%s, %s) = %s", (path, base, expected) => {
    expect(isPathUnder(path, base)).toBe(expected);
  });

  it.each([
    ["practitioner", "/agenda/week", true],
    ["practitioner", "/settings/sync", true],
    ["practitioner", "/patients", true],
    ["practitioner", "/availability", true],
    ["practitioner", "/agendax", false],
    ["practitioner", "/", false],
    ["practitioner", "/finances", false],
    ["owner", "/finances", true],
    ["admin", "/anything/at/all", true],
    ["trainer", "/", false],
    ["client", "/agenda", false],
    [undefined, "/", false],
  ])("%s may open %s: %s", (role, path, expected) => {
    expect(isPathAllowedForRole(role, path)).toBe(expected);
  });
});

describe("canCollectPayment", () => {
  it.each([
    ["owner", "u1", "someone-else", false, true],
    ["admin", "u1", null, null, true],
    ["practitioner", "u1", "u1", true, true],
    ["practitioner", "u1", "u2", true, false],
    ["practitioner", "u1", "u1", false, false],
    ["practitioner", "u1", "u1", null, false],
    ["practitioner", "", "", true, false],
    ["trainer", "u1", "u1", true, false],
    [undefined, "u1", "u1", true, false],
  ] as const)("%s user %s on %s's appointment, flag %s: %s", (role, user, practitioner, flag, expected) => {
    expect(canCollectPayment(role, user, practitioner, flag)).toBe(expected);
  });
});

describe("pickPrimaryMembership", () => {
  const m = (id: string, role: string | undefined, joinedAt: string) => ({ id, role, joinedAt });

  it.each([
    ["owner outranks an earlier admin", [m("a", "admin", "2024-01-01T00:00:00Z"), m("o", "owner", "2025-01-01T00:00:00Z")], "o"],
    ["equal rank: earlier joined", [m("late", "admin", "2024-06-01T00:00:00Z"), m("early", "admin", "2024-01-01T00:00:00Z")], "early"],
    ["equal rank and time: first in list", [m("first", "admin", "2024-01-01T00:00:00Z"), m("second", "admin", "2024-01-01T00:00:00Z")], "first"],
    ["practitioner outranks a client", [m("c", "client", "2020-01-01T00:00:00Z"), m("p", "practitioner", "2024-01-01T00:00:00Z")], "p"],
    ["unknown roles share the lowest rank", [m("t", "trainer", "2024-02-01T00:00:00Z"), m("x", undefined, "2024-01-01T00:00:00Z")], "x"],
  ])("%s", (_label, list, expectedId) => {
    expect(pickPrimaryMembership(list)?.id).toBe(expectedId);
  });

  it("gives none for an empty list", () => {
    expect(pickPrimaryMembership([])).toBeNull();
  });
});

describe("ownershipTransferCandidates", () => {
  const entry = (id: string, ...memberships: [string, string][]) => ({
    profile: { id },
    memberships: memberships.map(([role, status]) => ({ role, status })),
  });

  it("keeps roster order and takes only other people with an active admin or trainer membership", () => {
    const roster = [
      entry("me", ["admin", "active"]),
      entry("trainer", ["trainer", "active"]),
      entry("practitioner-only", ["practitioner", "active"]),
      entry("pending-admin", ["admin", "pending"]),
      entry("admin-and-practitioner", ["practitioner", "active"], ["admin", "active"]),
      entry("client", ["client", "active"]),
    ];
    expect(ownershipTransferCandidates(roster, "me").map((e) => e.profile.id)).toEqual([
      "trainer",
      "admin-and-practitioner",
    ]);
  });
});
