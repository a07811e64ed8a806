import { describe, expect, it } from "vitest";
import type { Membership } from "../../backend/mappers";
import { mergeOwnerIntoRoster, staffRowActions, type StaffMember } from "./staffRoster";

function membership(id: string, role: string, status = "active", profileId = "p1"): Membership {
  const at = "2026-01-01T00:00:00.000Z";
  return { id, gymId: "g1", profileId, role, status, joinedAt: at, createdAt: at, updatedAt: at };
}

function person(profileId: string, memberships: Membership[]): StaffMember {
  const at = "2026-01-01T00:00:00.000Z";
  return {
    profile: { id: profileId, email: `${profileId}@gym.test`, role: "client", createdAt: at, updatedAt: at },
    memberships,
    assignedClientsCount: 0,
    weeklyClassesCount: 0,
  };
}

describe("mergeOwnerIntoRoster", () => {
  const ann = person("ann", [membership("m-ann", "trainer", "active", "ann")]);
  const bob = person("bob", [membership("m-bob", "admin", "active", "bob")]);

  it("puts the owner first with their other memberships after the owner one", () => {
    const owner = person("olga", [membership("m-own", "owner", "active", "olga")]);
    const olgaTrainer = person("olga", [membership("m-olga-t", "trainer", "active", "olga")]);
    const roster = mergeOwnerIntoRoster(owner, [ann, olgaTrainer, bob]);
    expect(roster.map((entry) => entry.profile.id)).toEqual(["olga", "ann", "bob"]);
    expect(roster[0].memberships.map((m) => m.id)).toEqual(["m-own", "m-olga-t"]);
  });

  it("keeps the staff order without an owner", () => {
    expect(mergeOwnerIntoRoster(null, [bob, ann])).toEqual([bob, ann]);
  });
});

describe("staffRowActions", () => {
  it.each([
    ["the owner, even with another membership", [membership("o", "owner"), membership("t", "trainer")], { cancelInvite: null, remove: null }],
    ["a pending invitation before an active membership", [membership("a", "admin"), membership("t", "trainer", "pending")], { cancelInvite: { role: "trainer" }, remove: null }],
    ["the oldest active membership", [membership("a", "admin"), membership("t", "trainer")], { cancelInvite: null, remove: { membershipId: "a" } }],
    ["only an inactive membership", [membership("a", "admin", "inactive")], { cancelInvite: null, remove: null }],
  ])("%s", (_case, memberships, actions) => {
    expect(staffRowActions(memberships)).toEqual(actions);
  });

  it.each([
    ["an admin removes someone else", { profileId: "me", canManage: true }, "p1", { cancelInvite: null, remove: { membershipId: "a" } }],
    ["nobody removes themselves", { profileId: "me", canManage: true }, "me", { cancelInvite: null, remove: null }],
    ["a trainer removes nobody", { profileId: "me", canManage: false }, "p1", { cancelInvite: null, remove: null }],
  ])("%s", (_case, actor, profileId, actions) => {
    expect(staffRowActions([membership("a", "admin", "active", profileId)], actor)).toEqual(actions);
  });

  it("offers no invitation cancel to someone who may not manage staff", () => {
    expect(staffRowActions([membership("t", "trainer", "pending")], { profileId: "me", canManage: false })).toEqual({ cancelInvite: null, remove: null });
  });
});
