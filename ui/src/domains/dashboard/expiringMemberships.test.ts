import { describe, expect, it } from "vitest";
import { clientRowFixture } from "../members/clientRowFixture";
import { expiringMemberships } from "./expiringMemberships";

const NOW = Date.parse("2026-12-16T10:00:00.000Z");
const DAY = 86_400_000;

function expiring(id: string, expiresAt: string | undefined) {
  const row = clientRowFixture({ id, status: "upToDate" });
  return { ...row, membership: { ...row.membership, expiresAt } };
}

describe("expiringMemberships", () => {
  it("lists memberships ending from now to seven days on, both ends included, soonest first", () => {
    const rows = [
      expiring("week", new Date(NOW + 7 * DAY).toISOString()),
      expiring("now", new Date(NOW).toISOString()),
      expiring("tomorrow", new Date(NOW + DAY).toISOString()),
      expiring("minuteAgo", new Date(NOW - 60_000).toISOString()),
      expiring("weekAndAMinute", new Date(NOW + 7 * DAY + 60_000).toISOString()),
      expiring("never", undefined),
      expiring("garbled", "soon"),
    ];
    expect(expiringMemberships(rows, NOW).map(({ row }) => row.profile.id)).toEqual(["now", "tomorrow", "week"]);
  });
});
