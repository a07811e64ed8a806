/** A throw-away local backend (own cluster, own gateway port) started the way the backend's own tests start theirs. */
import { execFileSync } from "node:child_process";
import { readFileSync, rmSync } from "node:fs";
import { join, resolve } from "node:path";
import { freePort } from "../../backend/tests/api/instance";

const REPO = resolve(process.cwd(), "..");

export interface LocalBackend {
  url: string;
  anonKey: string;
  /** Arms the gateway's fault switch: {path prefix, mode "drop" | "delay" | "503", count, delay_ms}. */
  armFault(fault: { path: string; mode: "drop" | "delay" | "503"; count?: number; delay_ms?: number }): Promise<void>;
  clearFaults(): Promise<void>;
  /** Runs a statement on the backend's database as the server itself (what no client may write); answers its output. */
  sql(statement: string): string;
  stop(): void;
}

/** The gateway port a test's backend uses: the one given, or one free now, so runs of two checkouts never meet. */
export function backendPort(given: string | undefined): Promise<number> {
  return given ? Promise.resolve(Number(given)) : freePort();
}

export function startLocalBackend(name: string, port: number): LocalBackend {
  const dir = join(REPO, ".local", name);
  const env = {
    ...process.env,
    KORVANE_BACKEND_DIR: dir,
    KORVANE_BACKEND_PORT: String(port),
    KORVANE_PG_PORT: String(port + 1),
    KORVANE_PG_FAST: "1",
    // A file's tests sign up their people afresh, more than the default sign-up limit lets through per five minutes.
    KORVANE_BACKEND_FLAGS: "--enable-fault-switch --signups-per-address 100000 --signups-overall 100000",
  };
  const script = join(REPO, "scripts", "local-backend");
  const run = (command: string) => execFileSync(script, [command], { env, stdio: ["ignore", "ignore", "inherit"] });
  run("stop");
  rmSync(dir, { recursive: true, force: true });
  run("start");

  const values: Record<string, string> = {};
  for (const line of readFileSync(join(dir, "backend.env"), "utf8").split("\n")) {
    const eq = line.indexOf("=");
    if (eq > 0) values[line.slice(0, eq)] = line.slice(eq + 1);
  }
  const url = `http://127.0.0.1:${port}`;
  const faults = async (init: RequestInit) => {
    const response = await fetch(`${url}/__faults`, init);
    if (!response.ok) throw new Error(`fault switch answered ${response.status}: ${await response.text()}`);
  };
  return {
    url,
    anonKey: values.BACKEND_ANON_KEY,
    armFault: (fault) =>
      faults({ method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ count: 1, ...fault }) }),
    clearFaults: () => faults({ method: "DELETE" }),
    sql: (statement) =>
      execFileSync(
        "/usr/lib/postgresql/15/bin/psql",
        ["-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-h", join(dir, "run"), "-p", String(port + 1), "-U", "postgres", "-d", "korvane", "-c", statement],
        { encoding: "utf8" },
      ).trim(),
    stop() {
      run("stop");
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
