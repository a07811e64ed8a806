// The desktop host against a bare WebKitGTK window and raw SQLite, in one run:
// cold start to the page's first contentful paint and to the usable login form, the round
// trip of an empty permitted command, and the round trip of a 1,000-row select (with the
// bare reply of the same rows as a compact table and as objects, the answer's former form). Both windows are started the same
// way (by WebKitWebDriver, through stamp-exec) with fresh user folders, and load the same
// built front-end. Round trips are timed inside the page with performance.now().
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

import { environment, root, userFolders } from "../../e2e/support/app-session.mjs";

const requireFromUi = createRequire(path.join(root, "ui/package.json"));
const { remote } = await import(pathToFileURL(requireFromUi.resolve("webdriverio")).href);

const bin = (name) => path.join(root, "build/bin", name);
const count = (name, fallback) => {
  const value = Number.parseInt(process.env[name] ?? "", 10);
  return Number.isFinite(value) && value > 0 ? value : fallback;
};
const rounds = count("KORVANE_BENCH_START_ROUNDS", 5);
const emptyCalls = count("KORVANE_BENCH_EMPTY_CALLS", 2000);
const selectCalls = count("KORVANE_BENCH_SELECT_CALLS", 100);
const batches = 7;

const windows = {
  host: { label: "korvane-gym", binary: bin("korvane-gym"), args: ["--automation"] },
  bare: { label: "bare WebKitGTK window", binary: bin("korvane-bench-bare-webview"), args: [path.join(root, "build/ui"), "--automation"] },
};

const db = "sqlite:trelnock-gym.db";
const createTable =
  "CREATE TABLE bench_rows (id INTEGER PRIMARY KEY, name TEXT NOT NULL, email TEXT, amount REAL, created_at INTEGER, note TEXT)";
const fillTable =
  "INSERT INTO bench_rows (id, name, email, amount, created_at, note) " +
  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) " +
  "SELECT i, 'Member ' || i, 'member' || i || '@example.com', i * 1.25, 1700000000 + i * 60, " +
  "CASE WHEN i % 3 = 0 THEN NULL ELSE 'note ' || i END FROM n";
const selectRows = "SELECT id, name, email, amount, created_at, note FROM bench_rows ORDER BY id";

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/** The process and all its descendants, read from /proc. */
function family(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${all[i]}/task`);
    } catch {
      continue;
    }
    for (const task of tasks) {
      try {
        const children = readFileSync(`/proc/${all[i]}/task/${task}/children`, "utf8").trim();
        if (children) all.push(...children.split(/\s+/).map(Number));
      } catch {
        // the task ended meanwhile
      }
    }
  }
  return all;
}

function gone(pid) {
  try {
    process.kill(pid, 0);
    return false;
  } catch {
    return true;
  }
}

/** Whether a process id still names one of the programs started here, not a later process that reused it. */
function ours(pid) {
  try {
    const command = readFileSync(`/proc/${pid}/cmdline`, "utf8");
    return command.includes("WebKit") || Object.values(windows).some((w) => command.includes(w.binary));
  } catch {
    return false;
  }
}

/** Starts one window of the given kind under a WebDriver session with its own folders. */
async function openWindow(kind) {
  const folders = userFolders();
  // Mesa makes only the last level of its shader cache folder; without this it warns on every shader.
  mkdirSync(path.join(folders.XDG_CACHE_HOME, "mesa_shader_cache"));
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: environment(folders),
    stdio: ["ignore", "ignore", "pipe"],
  });
  let log = "";
  driver.stderr.on("data", (d) => (log = (log + d).slice(-4000)));
  const failed = (message) => new Error(`${message}\n${log}`);
  for (let i = 0; ; i++) {
    if (driver.exitCode !== null) throw failed(`WebKitWebDriver exited with ${driver.exitCode}`);
    if (i === 100) throw failed("WebKitWebDriver did not start");
    const up = await fetch(`http://127.0.0.1:${port}/status`).then((r) => r.ok, () => false);
    if (up) break;
    await pause(100);
  }
  const stamp = path.join(folders.base, "stamp");
  const { binary, args } = windows[kind];
  const browser = await remote({
    hostname: "127.0.0.1",
    port,
    path: "/",
    logLevel: "silent",
    connectionRetryCount: 0,
    capabilities: {
      "webkitgtk:browserOptions": { binary: bin("korvane-bench-stamp-exec"), args: [stamp, binary, ...args] },
      "wdio:enforceWebDriverClassic": true,
    },
  }).catch((error) => {
    driver.kill("SIGTERM");
    throw failed(`${kind}: no session: ${error.message}`);
  });
  await browser.setTimeout({ script: 300000 });
  const [startedAt, pid] = readFileSync(stamp, "utf8").trim().split(" ").map(Number);
  return {
    browser,
    startedAt,
    async close() {
      // The window and WebKit's helper processes must be gone before the next start is timed.
      const processes = family(pid);
      await browser.deleteSession().catch(() => {});
      driver.kill("SIGTERM");
      await new Promise((r) => (driver.exitCode !== null ? r() : driver.once("exit", r)));
      for (const p of processes) {
        for (let i = 0; i < 100 && !gone(p); i++) await pause(50);
        if (!gone(p) && ours(p)) process.kill(p, "SIGKILL");
      }
      rmSync(folders.base, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

const pageScripts = {};

/**
 * Where the page's start went, in milliseconds from exec: the document and its scripts
 * arriving, the scripts run (DOMContentLoaded), the first paint and the login form drawn.
 */
async function startPhases(browser) {
  return browser.executeAsync((done) => {
    const seen = () => document.querySelector('form input[type="email"]') !== null;
    const finish = () => {
      const usableAt = performance.now();
      const navigation = performance.getEntriesByType("navigation")[0];
      const scripts = performance.getEntriesByType("resource").filter((r) => r.initiatorType === "script" || r.name.endsWith(".js"));
      done({
        origin: performance.timeOrigin,
        document: navigation?.responseEnd ?? null,
        scripts: scripts.length ? Math.max(...scripts.map((r) => r.responseEnd)) : null,
        scriptsRun: navigation?.domContentLoadedEventEnd ?? null,
        paint: performance.getEntriesByName("first-contentful-paint")[0].startTime,
        usable: usableAt,
      });
    };
    if (seen()) return finish();
    const until = performance.now() + 30000;
    const look = () => (seen() || performance.now() > until ? finish() : requestAnimationFrame(look));
    requestAnimationFrame(look);
  });
}

/** Milliseconds from exec to the page's first contentful paint (Paint Timing, measured by WebKit). */
async function coldStart(kind) {
  const session = await openWindow(kind);
  try {
    await session.browser.waitUntil(
      () =>
        session.browser.execute(
          () =>
            location.href.startsWith("korvane://app/") &&
            document.readyState === "complete" &&
            performance.getEntriesByName("first-contentful-paint").length > 0,
        ),
      { timeout: 30000, interval: 50, timeoutMsg: `${kind}: the page never painted` },
    );
    pageScripts[kind] ??= await session.browser.execute(() =>
      [...document.querySelectorAll("script[src]")].map((s) => s.getAttribute("src")).join(" "),
    );
    if (kind === "bare") {
      const paintedAt = await session.browser.execute(
        () => performance.timeOrigin + performance.getEntriesByName("first-contentful-paint")[0].startTime,
      );
      return { paint: paintedAt - session.startedAt };
    }
    // The host's page is started by the host itself: time from exec, phase by phase.
    const phases = await startPhases(session.browser);
    const since = (ms) => (ms === null ? null : phases.origin + ms - session.startedAt);
    return {
      paint: since(phases.paint),
      usable: since(phases.usable),
      document: since(phases.document),
      scripts: since(phases.scripts),
      scriptsRun: since(phases.scriptsRun),
    };
  } finally {
    await session.close();
  }
}

/** Mean milliseconds per call over `calls` sequential calls from the page, answers parsed as the front-end does. */
async function batch(browser, command, args, calls, asValues = false) {
  const text = await browser.executeAsync(
    (command, args, calls, asValues, done) => {
      const post = () => window.webkit.messageHandlers.korvane.postMessage({ command, args });
      // A compact select answer becomes row objects, exactly as the front-end's binding does.
      // The query layer reads the value lists as they come.
      const rowsOf = (answer) => {
        if (answer === null || typeof answer !== "object" || !Array.isArray(answer.columns)) return answer;
        if (asValues) return answer.rows;
        const { columns, rows } = answer;
        const objects = new Array(rows.length);
        for (let r = 0; r < rows.length; r++) {
          const row = {};
          for (let c = 0; c < columns.length; c++) row[columns[c]] = rows[r][c];
          objects[r] = row;
        }
        return objects;
      };
      (async () => {
        let last;
        const start = performance.now();
        for (let i = 0; i < calls; i++) last = rowsOf(JSON.parse(await post()));
        const ms = (performance.now() - start) / calls;
        return JSON.stringify({ ms, rows: Array.isArray(last) ? last.length : null });
      })().then(done, (error) => done(JSON.stringify({ error: String(error?.message ?? error) })));
    },
    command,
    args,
    calls,
    asValues,
  );
  const answer = JSON.parse(text);
  if (answer.error) throw new Error(`${command}: ${answer.error}`);
  return answer;
}

/**
 * The same call on both windows, batch by batch in turn, so that load from elsewhere on
 * the machine falls on both alike. Returns the median batch of each.
 */
async function roundTrips(host, bare, calls, asValues = false) {
  await batch(host.browser, host.command, host.args, Math.ceil(calls / 10), asValues); // warm-up
  await batch(bare.browser, bare.command, bare.args, Math.ceil(calls / 10), asValues);
  const results = { host: [], bare: [] };
  for (let b = 0; b < batches; b++) {
    results.host.push(await batch(host.browser, host.command, host.args, calls, asValues));
    results.bare.push(await batch(bare.browser, bare.command, bare.args, calls, asValues));
  }
  const pick = (list) => {
    const times = list.map((r) => r.ms);
    return { ms: median(times), fastest: Math.min(...times), rows: list[0].rows };
  };
  return { host: pick(results.host), bare: pick(results.bare) };
}

async function invoke(browser, command, args) {
  const answer = await browser.executeAsync(
    (command, args, done) => {
      window.webkit.messageHandlers.korvane.postMessage({ command, args }).then(
        (text) => done({ text }),
        (error) => done({ error: String(error?.message ?? error) }),
      );
    },
    command,
    args,
  );
  if (answer.error !== undefined) throw new Error(`${command}: ${answer.error}`);
  return answer.text;
}

function rawSelect(calls) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "korvane-bench-sqlite-"));
  try {
    const out = execFileSync(
      bin("korvane-bench-raw-select"),
      [path.join(dir, "bench.db"), `${createTable}; ${fillTable};`, selectRows, String(calls), String(batches)],
      { encoding: "utf8" },
    );
    const { rows, batchMs } = JSON.parse(out);
    return { rows, ms: median(batchMs), fastest: Math.min(...batchMs) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => (value >= 10 ? value.toFixed(1) : value >= 1 ? value.toFixed(2) : value.toFixed(3));
const line = (what, figure, base, baseLabel, note) =>
  console.log(
    `${what.padEnd(40)} ${ms(figure).padStart(8)} ms   ${baseLabel}: ${ms(base).padStart(8)} ms   ratio ${(figure / base).toFixed(2)}   (${note})`,
  );

for (const { binary } of Object.values(windows)) {
  if (!existsSync(binary)) throw new Error(`${binary} is missing: run make build first`);
}

// Cold start, alternating which window goes first so drift hits both alike.
const starts = { host: [], bare: [] };
// A first start pays for reading the programs and libraries from disk; not counted.
await coldStart("host");
await coldStart("bare");
if (pageScripts.host !== pageScripts.bare) {
  throw new Error(`the host embeds another front-end build than build/ui (${pageScripts.host} vs ${pageScripts.bare}): run make build`);
}

for (let r = 0; r < rounds; r++) {
  for (const kind of r % 2 ? ["bare", "host"] : ["host", "bare"]) starts[kind].push(await coldStart(kind));
}

// Round trips: the host with rows seeded in its own temporary database, the bare window
// answering at once, or with the host's own rows text for the select.
const host = await openWindow("host");
const bare = await openWindow("bare");
let empty, select, valueLists, former, rowsText, objectsText;
try {
  await invoke(host.browser, "plugin:sql|load", { db });
  await invoke(host.browser, "plugin:sql|execute", { db, query: createTable, values: [] });
  await invoke(host.browser, "plugin:sql|execute", { db, query: fillTable, values: [] });
  const selectArgs = { db, query: selectRows, values: [] };
  rowsText = await invoke(host.browser, "plugin:sql|select", selectArgs);
  const { columns, rows } = JSON.parse(rowsText);
  // The answer as it was before it became compact: one object per row, every name repeated.
  objectsText = JSON.stringify(rows.map((row) => Object.fromEntries(columns.map((c, i) => [c, row[i]]))));
  await invoke(bare.browser, "plugin:bench|hold", { text: rowsText });
  empty = await roundTrips(
    { browser: host.browser, command: "plugin:app|version", args: {} },
    { browser: bare.browser, command: "plugin:app|version", args: {} },
    emptyCalls,
  );
  select = await roundTrips(
    { browser: host.browser, command: "plugin:sql|select", args: selectArgs },
    { browser: bare.browser, command: "plugin:bench|held", args: {} },
    selectCalls,
  );
  valueLists = await roundTrips(
    { browser: host.browser, command: "plugin:sql|select", args: selectArgs },
    { browser: bare.browser, command: "plugin:bench|held", args: {} },
    selectCalls,
    true,
  );
  await invoke(bare.browser, "plugin:bench|hold", { text: objectsText });
  former = await roundTrips(
    { browser: host.browser, command: "plugin:sql|select", args: selectArgs },
    { browser: bare.browser, command: "plugin:bench|held", args: {} },
    selectCalls,
  );
} finally {
  await host.close();
  await bare.close();
}
if (select.host.rows !== 1000) throw new Error(`the host's select returned ${select.host.rows} rows, not 1000`);
if (select.bare.rows !== 1000) throw new Error(`the bare window answered ${select.bare.rows} rows, not 1000`);
if (former.bare.rows !== 1000) throw new Error(`the bare window answered ${former.bare.rows} row objects, not 1000`);

const raw = rawSelect(selectCalls);
if (raw.rows !== 1000) throw new Error(`raw SQLite read ${raw.rows} rows, not 1000`);

const kib = (text) => `${(text.length / 1024).toFixed(0)} KiB`;
const hostStarts = (phase) => starts.host.map((start) => start[phase]).filter((v) => v !== null);
const barePaint = median(starts.bare.map((start) => start.paint));
line("cold start to first contentful paint", median(hostStarts("paint")), barePaint, windows.bare.label,
  `median of ${rounds} starts each; fastest ${ms(Math.min(...hostStarts("paint")))} vs ${ms(Math.min(...starts.bare.map((s) => s.paint)))} ms`);
line("launch to usable first screen (login form)", median(hostStarts("usable")), barePaint, `${windows.bare.label} first paint`,
  `median of ${rounds} starts; goal ratio <= 1.5`);
console.log(
  `  where the host's start goes (median ms from exec): ` +
    ["document", "scripts", "scriptsRun", "paint", "usable"]
      .map((phase) => `${phase} ${hostStarts(phase).length ? ms(median(hostStarts(phase))) : "n/a"}`)
      .join(", "),
);
line("empty command (plugin:app|version)", empty.host.ms, empty.bare.ms, "bare script-message round trip",
  `median of ${batches} batches of ${emptyCalls} calls; fastest ${ms(empty.host.fastest)} vs ${ms(empty.bare.fastest)} ms`);
line("bare reply of 1,000 rows, compact table", select.bare.ms, former.bare.ms, "the same rows as objects",
  `after vs before: ${kib(rowsText)} vs ${kib(objectsText)} of JSON, parsed and rebuilt into the same row objects`);
line("1,000-row select (plugin:sql|select)", select.host.ms, raw.ms, "raw SQLite select",
  `median of ${batches} batches of ${selectCalls} calls; fastest ${ms(select.host.fastest)} vs ${ms(raw.fastest)} ms; goal ratio <= 5`);
line("1,000-row select (plugin:sql|select)", select.host.ms, raw.ms + select.bare.ms,
  "raw SQLite + bare reply of the same rows",
  `${kib(rowsText)} of JSON per answer; fastest ${ms(select.host.fastest)} vs ${ms(raw.fastest + select.bare.fastest)} ms`);
line("1,000-row select read as value lists", valueLists.host.ms, raw.ms, "raw SQLite select",
  `as the query layer reads it, no row objects built; fastest ${ms(valueLists.host.fastest)} vs ${ms(raw.fastest)} ms`);
line("bare reply of 1,000 rows as value lists", valueLists.bare.ms, former.bare.ms, "the same rows as objects",
  "the query layer's read after vs before");
line("floor: raw SQLite + bare compact reply", raw.ms + select.bare.ms, raw.ms, "raw SQLite select",
  "what WebKit's message round trip alone adds to the read");
