// The part of the services snapshot a practitioner is shown.
import { describe, expect, it } from "vitest";
import { narrowSnapshotForPractitioner } from "./narrowSnapshotForPractitioner";
import {
  appointment,
  availabilityWindow,
  emptySnapshot,
  pack,
  patient,
  seat,
  timeOff,
} from "./snapshotFixture";

const ME = "prac-me";
const COLLEAGUE = "prac-other";

// Mine: appointment a-mine with a booked seat of p-seated and a cancelled seat of p-cancelled;
// p-created is a patient I registered without a booking; p-theirs only sees my colleague.
const gym = emptySnapshot({
  appointments: [appointment("a-mine", ME), appointment("a-theirs", COLLEAGUE)],
  attendees: [
    seat("s-1", "a-mine", "p-seated"),
    seat("s-2", "a-mine", "p-cancelled", "cancelled"),
    seat("s-3", "a-theirs", "p-theirs"),
  ],
  patients: [
    patient("p-seated", COLLEAGUE),
    patient("p-cancelled", null),
    patient("p-created", ME),
    patient("p-theirs", COLLEAGUE),
  ],
  packs: [pack("k-seated", "p-seated"), pack("k-created", "p-created"), pack("k-theirs", "p-theirs")],
  availability: [availabilityWindow("w-mine", ME), availabilityWindow("w-theirs", COLLEAGUE)],
  timeOff: [timeOff("t-mine", ME), timeOff("t-theirs", COLLEAGUE)],
  members: [{ id: "m-1", fullName: "Member", email: "m@example.com", phone: "123" }],
  staff: [{ profileId: ME, role: "practitioner", status: "active" }],
});

const ids = (rows: readonly { id: string }[]) => rows.map((row) => row.id).sort();

describe("narrowSnapshotForPractitioner", () => {
  it("keeps a practitioner to their own appointments, seats, patients, packs and schedule", () => {
    const mine = narrowSnapshotForPractitioner(gym, { role: "practitioner", userId: ME });
    expect(ids(mine.appointments)).toEqual(["a-mine"]);
    expect(ids(mine.attendees)).toEqual(["s-1", "s-2"]);
    expect(ids(mine.patients)).toEqual(["p-cancelled", "p-created", "p-seated"]);
    expect(ids(mine.packs)).toEqual(["k-created", "k-seated"]);
    expect(ids(mine.availability)).toEqual(["w-mine"]);
    expect(ids(mine.timeOff)).toEqual(["t-mine"]);
    expect(mine.members).toEqual([]);
    expect(mine.staff).toBe(gym.staff);
  });

  it.each(["owner", "admin", null])("leaves the snapshot whole for the role %s", (role) => {
    expect(narrowSnapshotForPractitioner(gym, { role, userId: ME })).toBe(gym);
  });
});
