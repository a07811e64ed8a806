/** The services pull of one gym: every table paged, the read mirrors guarded by the queue. */
import { backendClient } from "../../backend/backendClient";
import { getDatabase } from "../../lib/db";
import { CHUNK_READS_AHEAD, chunked } from "./fetchAllPages";
import { writeChunksOverlapped } from "./overlappedChunks";
import { createPullContext, readAllPages, readOnce, textIds, type PullContext } from "./pullContext";
import { PullStoppedError } from "./pullGeneration";
import { deleteMissingRows, type PruneScope } from "./missingRows";
import { writePulledRows } from "./pulledRows";
import type { RowWriter, ServerRecord } from "./rowWriter";
import {
  appointmentWriter,
  attendeeWriter,
  availabilityWriter,
  packWriter,
  patientConsentWriter,
  patientNoteWriter,
  patientWriter,
  servicePractitionerWriter,
  serviceWriter,
  timeOffWriter,
} from "./pullTables";
import { isServicesRpcQueueConfirmedEmpty } from "../queue/rpcQueue";

export const APPOINTMENT_PULL_DAYS = 30;
const DAY_MS = 86_400_000;
const LOG = "[gym-sync]";

export type ProfileWriter = (serverProfile: ServerRecord) => Promise<void>;

export interface UpsertIfQueueEmptyInput<Row> {
  rows: readonly Row[];
  /** Evaluated once; a check that fails counts as not empty. */
  queueConfirmedEmpty: boolean | (() => Promise<boolean>);
  upsert: (row: Row) => Promise<unknown>;
}

/** Writes the rows only while no queued call may still change them. Answers how many were written. */
export async function upsertIfQueueEmpty<Row>(input: UpsertIfQueueEmptyInput<Row>): Promise<number> {
  let empty: boolean;
  try {
    empty =
      typeof input.queueConfirmedEmpty === "function" ? await input.queueConfirmedEmpty() : input.queueConfirmedEmpty;
  } catch {
    empty = false;
  }
  if (empty !== true) return 0;
  for (const row of input.rows) await input.upsert(row);
  return input.rows.length;
}

export interface PruneMissingInput {
  label: string;
  serverIds: readonly string[];
  pruneAllowed: boolean;
  /** True when the answer may lack rows the server has; nothing is then removed. */
  truncated: boolean;
  /** One conditional delete of the local rows not among `keepIds` that carry no local change. */
  remove: (keepIds: readonly string[]) => Promise<unknown>;
  logger?: Pick<Console, "error">;
}

export async function pruneMissing(input: PruneMissingInput): Promise<void> {
  if (!input.pruneAllowed || input.truncated) return;
  try {
    await input.remove(input.serverIds);
  } catch (error) {
    (input.logger ?? console).error(`${LOG} prune ${input.label} failed`, error);
  }
}

/** Profiles of patients and authors that the mirror lacks; profiles already local are left as they are. */
export async function pullMissingProfiles(
  ids: readonly string[],
  upsertProfile: ProfileWriter,
  isCurrent: () => boolean,
  ctx: PullContext = defaultContext(isCurrent),
): Promise<void> {
  const wanted = [...new Set(ids.filter((id) => typeof id === "string" && id !== ""))];
  if (wanted.length === 0) return;
  const db = await getDatabase();
  const present = await db.select<{ id: string }>(
    "SELECT id FROM profiles WHERE id IN (SELECT value FROM json_each(?))",
    [JSON.stringify(wanted)],
  );
  const known = new Set(present.map((r) => r.id));
  const missing = wanted.filter((id) => !known.has(id));
  await writeChunksOverlapped({
    chunks: chunked(missing),
    read: (chunk) =>
      readOnce(ctx, ctx.client.from("profiles").select("*").in("id", chunk), (error) =>
        ctx.logger.error(`${LOG} pull patient profiles failed:`, error),
      ),
    write: async (rows) => {
      if (!isCurrent()) return false;
      for (const row of rows) await upsertProfile(row);
    },
    onFailedRead: "skip",
    mayReadAhead: isCurrent,
    readAhead: CHUNK_READS_AHEAD,
  });
}

function defaultContext(isCurrent: () => boolean): PullContext {
  return createPullContext(backendClient, isCurrent, { logger: console, nowMs: Date.now() });
}

export async function pullServices(
  gymId: string,
  pruneAllowed: boolean,
  upsertProfile: ProfileWriter,
  isCurrent: () => boolean,
  _userId: string,
  ctx: PullContext = defaultContext(isCurrent),
): Promise<void> {
  const { client, logger } = ctx;
  const current = () => isCurrent() && ctx.isCurrent();
  const writeOptions = { ...ctx.write, isCurrent: current };
  const queueGuard = async () => current() && (await isServicesRpcQueueConfirmedEmpty());

  async function step(table: string, work: () => Promise<void>): Promise<void> {
    try {
      await work();
    } catch (error) {
      if (error instanceof PullStoppedError) return stop();
      logger.error(`${LOG} pull ${table}(${gymId}) failed:`, error);
    }
  }
  let stopped = false;
  function stop(): void {
    stopped = true;
  }

  /** The gym's rows of a table, all pages; null after a failed read or once the pull is no longer current. */
  async function readGymTable(table: string): Promise<ServerRecord[] | null> {
    const rows = await readAllPages(
      ctx,
      () => client.from(table).select("*").eq("gym_id", gymId),
      (error) => logger.error(`${LOG} pull ${table}(${gymId}) failed`, error),
    );
    if (rows && !current()) throw new PullStoppedError();
    return rows;
  }

  /** Removes the rows of `scope` the server did not return: the scope is what the read covered. */
  async function pruneRead(scope: PruneScope, rows: readonly ServerRecord[]): Promise<void> {
    if (!current()) throw new PullStoppedError();
    await pruneMissing({
      label: `${scope.table}(${gymId})`,
      serverIds: textIds(rows),
      pruneAllowed,
      truncated: false,
      logger,
      remove: (keep) => deleteMissingRows(scope, keep),
    });
  }

  /** The read mirrors carry no pending flag: the queue guard stands for it. */
  const readMirror = (table: string, scope: Omit<PruneScope, "table" | "tombstones">): PruneScope => ({
    ...scope,
    table,
    tombstones: false,
    pendingFlag: false,
  });

  async function writeAndPrune(table: string, writer: RowWriter, tombstones: boolean): Promise<ServerRecord[] | null> {
    const rows = await readGymTable(table);
    if (!rows) return null;
    await writePulledRows(writer, rows, writeOptions);
    await pruneRead({ table, scopeColumn: "gym_id", scopeValue: gymId, tombstones }, rows);
    return rows;
  }

  const tables: [string, RowWriter, boolean][] = [
    ["gym_services", serviceWriter, false],
    ["gym_service_practitioners", servicePractitionerWriter, true],
    ["gym_practitioner_availability", availabilityWriter, true],
    ["gym_practitioner_time_off", timeOffWriter, true],
  ];
  for (const [table, writer, tombstones] of tables) {
    await step(table, async () => {
      await writeAndPrune(table, writer, tombstones);
    });
    if (stopped) return;
  }

  await step("gym_service_patients", async () => {
    // Pruned too: patients the server no longer shows this viewer must not stay on the device.
    const rows = await writeAndPrune("gym_service_patients", patientWriter, false);
    if (!rows) return;
    await pullMissingProfiles(textIds(rows, "profile_id"), upsertProfile, current, ctx);
  });
  if (stopped) return;

  let appointmentIds: string[] = [];
  await step("gym_service_appointments", async () => {
    const sinceMs = ctx.nowMs - APPOINTMENT_PULL_DAYS * DAY_MS;
    const since = new Date(sinceMs).toISOString();
    const rows = await readAllPages(
      ctx,
      () => client.from("gym_service_appointments").select("*").eq("gym_id", gymId).gte("ends_at", since),
      (error) => logger.error(`${LOG} pull gym_service_appointments(${gymId}) failed`, error),
    );
    if (!rows || !current()) return;
    appointmentIds = textIds(rows);
    const written = await upsertIfQueueEmpty({
      rows: [rows],
      queueConfirmedEmpty: queueGuard,
      upsert: (batch) => writePulledRows(appointmentWriter, batch, writeOptions),
    });
    // Only appointments inside the window were read; a local end (whole seconds) after the window's first second was inside it.
    if (written > 0) {
      const later = { column: "ends_at", after: Math.floor(sinceMs / 1000) };
      await pruneRead(readMirror("gym_service_appointments", { scopeColumn: "gym_id", scopeValue: gymId, later }), rows);
    }
  });
  if (stopped) return;

  await step("gym_service_attendees", async () => {
    const chunks = chunked(appointmentIds);
    const attendees: ServerRecord[] = [];
    let chunksWritten = 0;
    await writeChunksOverlapped({
      chunks,
      read: (chunk) =>
        readAllPages(
          ctx,
          () => client.from("gym_service_attendees").select("*").in("appointment_id", chunk),
          (error) => logger.error(`${LOG} pull gym_service_attendees(${gymId}) failed`, error),
        ),
      write: async (rows) => {
        if (!current()) return false;
        const written = await upsertIfQueueEmpty({
          rows: [rows],
          queueConfirmedEmpty: queueGuard,
          upsert: (batch) => writePulledRows(attendeeWriter, batch, writeOptions),
        });
        if (written > 0) chunksWritten += 1;
        attendees.push(...rows);
      },
      onFailedRead: "stop",
      mayReadAhead: current,
      readAhead: CHUNK_READS_AHEAD,
    });
    // Attendees are read by the appointments read, so only theirs are judged, and only after every chunk.
    if (chunks.length > 0 && chunksWritten === chunks.length) {
      await pruneRead(readMirror("gym_service_attendees", { scopeColumn: "appointment_id", scopeValue: appointmentIds }), attendees);
    }
  });
  if (stopped) return;

  await step("gym_service_packs", async () => {
    const rows = await readGymTable("gym_service_packs");
    if (!rows) return;
    const written = await upsertIfQueueEmpty({
      rows: [rows],
      queueConfirmedEmpty: queueGuard,
      upsert: (batch) => writePulledRows(packWriter, batch, writeOptions),
    });
    // Packs held back for a queued call are not judged by the server's answer either.
    if (written > 0) await pruneRead(readMirror("gym_service_packs", { scopeColumn: "gym_id", scopeValue: gymId }), rows);
  });
  if (stopped) return;

  const authorIds: string[] = [];
  await step("gym_service_patient_notes", async () => {
    const rows = await writeAndPrune("gym_service_patient_notes", patientNoteWriter, true);
    if (rows) authorIds.push(...textIds(rows, "author_id"));
  });
  if (stopped) return;
  await step("gym_service_patient_consents", async () => {
    const rows = await writeAndPrune("gym_service_patient_consents", patientConsentWriter, false);
    if (rows) authorIds.push(...textIds(rows, "recorded_by"), ...textIds(rows, "revoked_by"));
  });
  if (stopped) return;
  await step("gym_service_note_profiles", async () => {
    await pullMissingProfiles(authorIds, upsertProfile, current, ctx);
  });
}
