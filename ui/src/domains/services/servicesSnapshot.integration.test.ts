// Reading one gym's services snapshot from the real mirror.
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { loadServicesSnapshot } from "./servicesSnapshot";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

const GYM = "gym-1";
const OTHER = "gym-2";
const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const T = 1_780_000_000;

const TABLES = [
  "gyms",
  "profiles",
  "gym_memberships",
  "gym_services",
  "gym_service_practitioners",
  "gym_practitioner_availability",
  "gym_practitioner_time_off",
  "gym_service_patients",
  "finance_categories",
];

beforeEach(async () => {
  for (const table of TABLES) await sql(`DELETE FROM ${table}`);
});

async function gym(id: string, values: { timezone?: string; currency?: string; collect?: number } = {}) {
  await sql(
    "INSERT INTO gyms (id, name, currency, timezone, practitioners_can_collect_payments, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
    [id, id, values.currency ?? "EUR", values.timezone ?? "Europe/Rome", values.collect ?? 0, T, T],
  );
}

async function profile(id: string, fullName: string | null, email = `${id}@example.com`) {
  await sql("INSERT INTO profiles (id, email, full_name, phone, created_at) VALUES (?, ?, ?, ?, ?)", [
    id,
    email,
    fullName,
    null,
    T,
  ]);
}

async function membership(
  profileId: string,
  role: string,
  status: string,
  extra: { gymId?: string; deletedAt?: number; invitedEmail?: string } = {},
) {
  await sql(
    "INSERT INTO gym_memberships (id, gym_id, profile_id, role, status, joined_at, created_at, updated_at, deleted_at, invited_email) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
    [`m-${profileId}-${role}-${extra.gymId ?? GYM}`, extra.gymId ?? GYM, profileId, role, status, T, T, T, extra.deletedAt ?? null, extra.invitedEmail ?? null],
  );
}

describe("loadServicesSnapshot", () => {
  it("reads a gym without a row in the default zone and currency", async () => {
    const snapshot = await loadServicesSnapshot("no-such-gym");
    expect(snapshot).toMatchObject({
      timezone: "America/Argentina/Buenos_Aires",
      unknownTimezone: null,
      currency: "USD",
      practitionersCanCollect: false,
      services: [],
      staff: [],
      profiles: [],
    });
  });

  it.each([
    ["a zone the platform knows", "Europe/Madrid", "Europe/Madrid", null],
    ["a zone the platform does not know", "Mars/Base", "America/Argentina/Buenos_Aires", "Mars/Base"],
    ["an empty zone", "", "America/Argentina/Buenos_Aires", ""],
  ])("reads times of a gym with %s", async (_case, stored, timezone, unknownTimezone) => {
    await gym(GYM, { timezone: stored, collect: 1 });
    expect(await loadServicesSnapshot(GYM)).toMatchObject({
      timezone,
      unknownTimezone,
      currency: "EUR",
      practitionersCanCollect: true,
    });
  });

  it("keeps to the gym's live rows and leaves tombstones out", async () => {
    await gym(GYM);
    await gym(OTHER);
    for (const [id, gymId] of [["svc-1", GYM], ["svc-2", GYM], ["svc-x", OTHER]]) {
      await sql(
        "INSERT INTO gym_services (id, gym_id, name, duration_min, active, created_at, updated_at) VALUES (?, ?, ?, 45, ?, ?, ?)",
        [id, gymId, id, id === "svc-2" ? 0 : 1, T, T],
      );
    }
    for (const [id, deletedAt] of [["as-live", null], ["as-gone", T]]) {
      await sql(
        "INSERT INTO gym_service_practitioners (id, gym_id, service_id, practitioner_id, created_at, deleted_at) VALUES (?, ?, 'svc-1', 'prac', ?, ?)",
        [id, GYM, T, deletedAt],
      );
      await sql(
        "INSERT INTO gym_practitioner_availability (id, gym_id, practitioner_id, weekday, start_time, end_time, created_at, updated_at, deleted_at) VALUES (?, ?, 'prac', 1, '09:00', '13:00', ?, ?, ?)",
        [`w-${id}`, GYM, T, T, deletedAt],
      );
      await sql(
        "INSERT INTO gym_practitioner_time_off (id, gym_id, practitioner_id, starts_at, ends_at, created_at, updated_at, deleted_at) VALUES (?, ?, 'prac', ?, ?, ?, ?, ?)",
        [`t-${id}`, GYM, T - 86_400, T - 3_600, T, T, deletedAt],
      );
    }
    for (const [id, type, archived] of [["c-income", "income", 0], ["c-archived", "income", 1], ["c-expense", "expense", 0]] as const) {
      await sql(
        "INSERT INTO finance_categories (id, gym_id, name, type, is_default, archived, created_at) VALUES (?, ?, ?, ?, 1, ?, ?)",
        [id, GYM, id, type, archived, T],
      );
    }

    const snapshot = await loadServicesSnapshot(GYM);
    expect(snapshot.services.map((s) => [s.id, s.active]).sort()).toEqual([["svc-1", true], ["svc-2", false]]);
    expect(snapshot.assignments.map((a) => a.id)).toEqual(["as-live"]);
    expect(snapshot.availability.map((w) => w.id)).toEqual(["w-as-live"]);
    expect(snapshot.timeOff.map((t) => [t.id, t.startsAt.getTime()])).toEqual([["t-as-live", (T - 86_400) * 1000]]);
    expect(snapshot.incomeCategories).toEqual([{ id: "c-income", name: "c-income", isDefault: true }]);
  });

  it("derives staff, members and the profiles of everyone it names", async () => {
    await gym(GYM);
    await profile("owner", "Olga");
    await profile("prac", "Pia");
    await profile("member", "Mia");
    await profile("patient-member", "Pat");
    await profile("stranger", "Sam");
    await membership("owner", "owner", "active");
    await membership("prac", "practitioner", "pending");
    await membership("invitee", "practitioner", "pending", { invitedEmail: "ivy@example.com" });
    await membership("left", "admin", "inactive");
    await membership("gone", "practitioner", "active", { deletedAt: T });
    await membership("member", "client", "active");
    await membership("no-profile", "client", "active");
    await membership("waiting", "client", "pending");
    await membership("stranger", "practitioner", "active", { gymId: OTHER });
    await sql(
      "INSERT INTO gym_service_patients (id, gym_id, profile_id, full_name, created_at, updated_at) VALUES ('pt-1', ?, 'patient-member', 'Pat', ?, ?), ('pt-2', ?, NULL, 'External', ?, ?)",
      [GYM, T, T, GYM, T, T],
    );

    const snapshot = await loadServicesSnapshot(GYM);
    expect(snapshot.staff).toEqual([
      { profileId: "owner", role: "owner", status: "active" },
      { profileId: "prac", role: "practitioner", status: "pending" },
      { profileId: "invitee", role: "practitioner", status: "pending", invitedEmail: "ivy@example.com" },
    ]);
    expect(snapshot.members).toEqual([{ id: "member", fullName: "Mia", email: "member@example.com", phone: null }]);
    expect(snapshot.profiles.map((p) => p.id).sort()).toEqual(["member", "owner", "patient-member", "prac"]);
  });

  it("names only those it lists: no profile of a membership ended, removed or still waiting, nor of another gym's patient, and each one once", async () => {
    await gym(GYM);
    for (const id of ["prac", "left", "gone", "waiting", "elsewhere", "outsider-patient"]) await profile(id, id);
    await membership("prac", "practitioner", "active");
    await membership("left", "admin", "inactive");
    await membership("gone", "practitioner", "active", { deletedAt: T });
    await membership("waiting", "client", "pending");
    await membership("elsewhere", "client", "active", { gymId: OTHER });
    await sql(
      "INSERT INTO gym_service_patients (id, gym_id, profile_id, full_name, created_at, updated_at) VALUES ('pt-1', ?, 'prac', 'Pia', ?, ?), ('pt-2', ?, 'outsider-patient', 'Oz', ?, ?)",
      [GYM, T, T, OTHER, T, T],
    );

    const snapshot = await loadServicesSnapshot(GYM);
    expect(snapshot.profiles).toEqual([{ id: "prac", fullName: "prac", email: "prac@example.com", phone: null }]);
  });
});
