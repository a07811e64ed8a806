// Two devices of one gym, owner and administrator, each with its own mirror and sync stack, against one local backend.
import type { SupabaseClient } from "@supabase/supabase-js";
import { backendPort, startLocalBackend, type LocalBackend } from "./localBackend";
import { startSqlDriver, type SqlDriver } from "./sqlDriver";
import { startSyncStack, type StackOptions, type SyncStack } from "./syncStack";
import { gymWithStaff, type TestUser } from "./testUsers";

export async function must<T>(answer: PromiseLike<{ data: T; error: unknown }>): Promise<T> {
  const { data, error } = await answer;
  if (error) throw new Error(`backend refused: ${JSON.stringify(error)}`);
  return data;
}

export interface TwoDevices<L = unknown> {
  backend: LocalBackend;
  gymId: string;
  owner: TestUser;
  admin: TestUser;
  member: TestUser;
  /** The owner's own client, reading and writing the server as the owner, outside both devices. */
  server: SupabaseClient;
  /** The owner's device. */
  a: SyncStack<L>;
  /** The administrator's device. */
  b: SyncStack<L>;
  /** The device started again on its own mirror, as after a kill: `a` or `b` is replaced. */
  restart(which: "a" | "b", engine?: StackOptions["engine"]): Promise<SyncStack<L>>;
  /** A device of one more person on a mirror of its own. */
  device(email: string, engine?: StackOptions["engine"]): Promise<SyncStack<L>>;
  /** A, then B, then A again: each has the other's changes. */
  syncBoth(): Promise<void>;
  onServer(table: string, columns: string, id: string): Promise<unknown[]>;
  /** The row on both mirrors, with its pending flag. */
  onBothMirrors(table: string, columns: string, id: string): Promise<unknown[][]>;
  /** A record made on the server and pulled by both devices, as a scenario starts. */
  seeded(table: string, row: Record<string, unknown>): Promise<string>;
  stop(): Promise<void>;
}

/**
 * `portVariable` names the environment variable that may fix the backend's port; a free one otherwise.
 * `load` imports, for each device, the modules a test drives it through (a domain's store, say).
 * Call from `beforeAll` (it signs people up and runs a first sync on both devices).
 */
export async function startTwoDevices<L = unknown>(
  name: string,
  password: string,
  portVariable: string,
  load?: () => Promise<L>,
): Promise<TwoDevices<L>> {
  const port = await backendPort(process.env[portVariable]);
  const backend = startLocalBackend(`${name}-backend`, port);
  const people = await gymWithStaff(backend, name, password);
  const drivers = new Map<string, SqlDriver>();

  async function device(email: string, engine?: StackOptions["engine"]): Promise<SyncStack<L>> {
    let driver = drivers.get(email);
    if (!driver) {
      driver = await startSqlDriver();
      drivers.set(email, driver);
    }
    return startSyncStack({ url: backend.url, anonKey: backend.anonKey, email, password, driver, engine, load });
  }

  const devices: TwoDevices<L> = {
    backend,
    gymId: people.gymId,
    owner: people.owner,
    admin: people.admin,
    member: people.member,
    server: people.owner.client,
    a: await device(people.owner.email),
    b: await device(people.admin.email),
    async restart(which, engine) {
      devices[which].kill();
      devices[which] = await device(which === "a" ? people.owner.email : people.admin.email, engine);
      return devices[which];
    },
    device,
    async syncBoth() {
      await devices.a.service.sync();
      await devices.b.service.sync();
      await devices.a.service.sync();
    },
    async onServer(table, columns, id) {
      return (await must(devices.server.from(table).select(columns).eq("id", id))) as unknown[];
    },
    async onBothMirrors(table, columns, id) {
      const query = `SELECT ${columns}, pending_sync FROM ${table} WHERE id = ?`;
      return [await devices.a.rows(query, [id]), await devices.b.rows(query, [id])];
    },
    async seeded(table, row) {
      const id = crypto.randomUUID();
      await must(devices.server.from(table).insert({ id, gym_id: people.gymId, ...row }).select("id"));
      await devices.a.service.sync();
      await devices.b.service.sync();
      for (const s of [devices.a, devices.b]) {
        const found = await s.rows(`SELECT id FROM ${table} WHERE id = ?`, [id]);
        if (found.length !== 1) throw new Error(`${table} ${id} did not reach both mirrors`);
      }
      return id;
    },
    async stop() {
      for (const driver of drivers.values()) await driver.stop();
      backend.stop();
    },
  };
  await devices.a.service.sync();
  await devices.b.service.sync();
  return devices;
}
