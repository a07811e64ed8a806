// The order of the practitioner roster and the practitioners assigned to one service.
import { describe, expect, it } from "vitest";
import { assignedPractitioners, practitionerRoster } from "./practitionerRoster";
import type { ServiceAssignment, SnapshotPerson, SnapshotStaffEntry } from "./servicesModel";
import { emptySnapshot } from "./snapshotFixture";

const person = (id: string, fullName: string | null, email: string | null = null): SnapshotPerson => ({
  id,
  fullName,
  email,
  phone: null,
});
const staff = (profileId: string, role: SnapshotStaffEntry["role"], status: SnapshotStaffEntry["status"] = "active") => ({
  profileId,
  role,
  status,
});

describe("practitionerRoster", () => {
  it("orders by role, then active before pending, then by name", () => {
    const snapshot = emptySnapshot({
      staff: [
        staff("p-zed", "practitioner"),
        staff("p-pending", "practitioner", "pending"),
        staff("admin", "admin"),
        staff("p-amy", "practitioner"),
        staff("owner", "owner"),
      ],
      profiles: [
        person("p-zed", "Zed"),
        person("p-pending", "Aaron"),
        person("admin", "Bea"),
        person("p-amy", "Amy"),
        person("owner", "Olga"),
      ],
    });
    expect(practitionerRoster(snapshot).map((e) => [e.name, e.role, e.pending])).toEqual([
      ["Olga", "owner", false],
      ["Bea", "admin", false],
      ["Amy", "practitioner", false],
      ["Zed", "practitioner", false],
      ["Aaron", "practitioner", true],
    ]);
  });

  it.each([
    ["practitioner first", [staff("x", "practitioner"), staff("x", "admin")]],
    ["admin first", [staff("x", "admin"), staff("x", "practitioner")]],
  ])("lists a person with practitioner and admin memberships once, as admin (%s)", (_order, entries) => {
    const roster = practitionerRoster(emptySnapshot({ staff: entries, profiles: [person("x", "Xena")] }));
    expect(roster).toEqual([{ id: "x", name: "Xena", role: "admin", pending: false }]);
  });

  it.each([
    ["the trimmed full name", person("x", "  Xena  ", "x@example.com"), "Xena"],
    ["the e-mail when the name is blank", person("x", "   ", "x@example.com"), "x@example.com"],
    ["a dash when nothing is known", person("x", null, null), "—"],
  ])("names an entry by %s", (_case, profile, name) => {
    const roster = practitionerRoster(emptySnapshot({ staff: [staff("x", "practitioner")], profiles: [profile] }));
    expect(roster[0]?.name).toBe(name);
  });

  it("names a person without a profile with a dash", () => {
    expect(practitionerRoster(emptySnapshot({ staff: [staff("ghost", "practitioner")] }))[0]?.name).toBe("—");
  });

  it.each([
    ["by the address they were invited at while the profile is closed", [], "ivy@example.com"],
    ["by their own profile once it opens", [person("ivy", "Ivy")], "Ivy"],
  ])("names a pending invitee %s", (_case, profiles, name) => {
    const invitee = { ...staff("ivy", "practitioner", "pending"), invitedEmail: "ivy@example.com" };
    expect(practitionerRoster(emptySnapshot({ staff: [invitee], profiles }))).toEqual([
      { id: "ivy", name, role: "practitioner", pending: true },
    ]);
  });
});

describe("assignedPractitioners", () => {
  it("gives the roster entries assigned to one service, in roster order", () => {
    const assignment = (id: string, serviceId: string, practitionerId: string) =>
      ({ id, serviceId, practitionerId }) as ServiceAssignment;
    const snapshot = emptySnapshot({
      staff: [staff("p", "practitioner"), staff("o", "owner"), staff("a", "admin")],
      profiles: [person("p", "Pia"), person("o", "Olga"), person("a", "Ana")],
      assignments: [assignment("1", "svc", "p"), assignment("2", "svc", "o"), assignment("3", "other", "a")],
    });
    expect(assignedPractitioners(snapshot, "svc").map((e) => e.id)).toEqual(["o", "p"]);
  });
});
