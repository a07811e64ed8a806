/** The pull's guards on profiles and patient consents, through the real mirror: a local edit still to be sent wins. */
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { writePulledRow } from "./pulledRows";
import type { ServerRecord } from "./rowWriter";
import { patientConsentWriter, profileWriter } from "./pullTables";

useFreshLocalDatabase();

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
});

beforeEach(async () => {
  const db = await getDatabase();
  await db.execute("DELETE FROM profiles");
  await db.execute("DELETE FROM gym_service_patient_consents");
});

const options = () => ({ isCurrent: () => true, nowSeconds: 1_767_225_600, logger: { error: vi.fn() } });
const sql = async (query: string, values: unknown[] = []) => (await getDatabase()).execute(query, values);
const rows = async (query: string, values: unknown[] = []) => (await getDatabase()).select<Record<string, unknown>>(query, values);

const cases = [
  {
    table: "profiles",
    writer: profileWriter,
    insert: (pending: 0 | 1) =>
      sql("INSERT INTO profiles (id, email, full_name, created_at, updated_at, pending_sync) VALUES ('x', 'a@b.c', 'Local name', 1, 1, ?)", [pending]),
    server: { id: "x", email: "a@b.c", full_name: "Server name", created_at: "2026-01-01T00:00:00Z", updated_at: "2026-01-02T00:00:00Z" } as ServerRecord,
    read: async () => (await rows("SELECT full_name AS value FROM profiles WHERE id = 'x'"))[0]?.value,
    local: "Local name",
    pulled: "Server name",
  },
  {
    table: "gym_service_patient_consents",
    writer: patientConsentWriter,
    insert: (pending: 0 | 1) =>
      sql(
        "INSERT INTO gym_service_patient_consents (id, gym_id, patient_id, recorded_at, revoked_at, created_at, updated_at, pending_sync) VALUES ('x', 'g', 'p', 1, 5, 1, 1, ?)",
        [pending],
      ),
    server: { id: "x", gym_id: "g", patient_id: "p", recorded_at: "2026-01-01T00:00:00Z", created_at: "2026-01-01T00:00:00Z", updated_at: "2026-01-01T00:00:00Z" } as ServerRecord,
    // A revocation made here and not yet sent must not be undone by the server's older row.
    read: async () => (await rows("SELECT revoked_at AS value FROM gym_service_patient_consents WHERE id = 'x'"))[0]?.value,
    local: 5,
    pulled: null,
  },
];

describe("pull guards", () => {
  it.each(cases)("$table: a pending local row keeps its values", async ({ writer, insert, server, read, local }) => {
    await insert(1);
    await writePulledRow(writer, server, options());
    expect(await read()).toBe(local);
  });

  it.each(cases)("$table: a synced local row takes the server's values", async ({ writer, insert, server, read, pulled }) => {
    await insert(0);
    await writePulledRow(writer, server, options());
    expect(await read()).toBe(pulled);
  });
});
