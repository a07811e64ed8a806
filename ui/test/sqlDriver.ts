import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { NativeCommandError, type InvokeTransport } from "../src/native/invoke";

// Tests run from ui/ (the Vitest root); the native build lives beside it.
export const SQL_DRIVER_PATH = resolve(process.cwd(), "../build/bin/korvane-sql");
export const APP_IDENTIFIER = "com.bramblewicks.korvane.gym.desktop";

type DriverCommand = "load" | "execute" | "select" | "close";

interface DriverRequest {
  id: number;
  cmd: DriverCommand;
  db: unknown;
  query?: unknown;
  values?: unknown;
}

interface DriverAnswer {
  id: number;
  result?: unknown;
  error?: string;
}

export interface SqlDriverOptions {
  /** Runs after the temporary config folder exists and before the driver starts (e.g. to plant a file). */
  prepareConfigHome?: (configHome: string) => void;
  /** Keeps every request in `requests` (true unless given); benchmarks turn it off, as the app keeps none. */
  recordRequests?: boolean;
}

/** The native SQL plugin in a child process, reached the way the page reaches the host. */
export interface SqlDriver extends InvokeTransport {
  readonly configHome: string;
  /** Every request sent, in order. */
  readonly requests: readonly DriverRequest[];
  loadRequestCount(): number;
  /** The driver's folder for this app's database files. */
  appDataDir(): string;
  stop(): Promise<void>;
}

const COMMAND_PREFIX = "plugin:sql|";

export async function startSqlDriver(options: SqlDriverOptions = {}): Promise<SqlDriver> {
  if (!existsSync(SQL_DRIVER_PATH)) {
    throw new Error(`SQL driver not built: ${SQL_DRIVER_PATH} is missing (build the native tree first)`);
  }
  const configHome = mkdtempSync(join(tmpdir(), "korvane-sql-test-"));
  options.prepareConfigHome?.(configHome);

  const child: ChildProcessWithoutNullStreams = spawn(SQL_DRIVER_PATH, [], {
    env: { ...process.env, XDG_CONFIG_HOME: configHome },
    stdio: ["pipe", "pipe", "pipe"],
  });
  const pending = new Map<number, { cmd: DriverCommand; resolve: (v: unknown) => void; reject: (e: Error) => void }>();
  const recordRequests = options.recordRequests ?? true;
  const requests: DriverRequest[] = [];
  let stderr = "";
  let exited = false;
  let nextId = 1;

  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (chunk: string) => {
    stderr += chunk;
  });
  createInterface({ input: child.stdout }).on("line", (line) => {
    if (line.trim() === "") return;
    const answer = JSON.parse(line) as DriverAnswer;
    const waiting = pending.get(answer.id);
    if (!waiting) return;
    pending.delete(answer.id);
    if (answer.error !== undefined) {
      waiting.reject(new NativeCommandError(`${COMMAND_PREFIX}${waiting.cmd}`, answer.error));
    } else {
      waiting.resolve(answer.result);
    }
  });
  const exitedPromise = new Promise<void>((resolve) => {
    child.on("close", (code, signal) => {
      exited = true;
      for (const waiting of pending.values()) {
        waiting.reject(new Error(`SQL driver exited (code ${code}, signal ${signal}): ${stderr}`));
      }
      pending.clear();
      resolve();
    });
  });
  child.on("error", (error) => {
    for (const waiting of pending.values()) waiting.reject(error);
    pending.clear();
  });

  return {
    configHome,
    requests,
    loadRequestCount: () => requests.filter((r) => r.cmd === "load").length,
    appDataDir: () => join(configHome, APP_IDENTIFIER),
    invoke(command, args) {
      if (!command.startsWith(COMMAND_PREFIX)) {
        return Promise.reject(new NativeCommandError(command, `not a SQL command: ${command}`));
      }
      const cmd = command.slice(COMMAND_PREFIX.length) as DriverCommand;
      if (exited) return Promise.reject(new Error(`SQL driver has exited: ${stderr}`));
      const request: DriverRequest = { id: nextId++, cmd, db: args.db };
      if (cmd === "execute" || cmd === "select") {
        request.query = args.query;
        request.values = args.values ?? [];
      }
      if (recordRequests) requests.push(request);
      return new Promise((resolve, reject) => {
        pending.set(request.id, { cmd, resolve, reject });
        child.stdin.write(`${JSON.stringify(request)}\n`);
      });
    },
    async stop() {
      if (!exited) {
        child.stdin.end();
        child.kill("SIGTERM");
        await exitedPromise;
      }
      rmSync(configHome, { recursive: true, force: true });
    },
  };
}
