// Starts WebKit's WebDriver server and opens sessions on the real korvane-gym executable.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, chmodSync } from "node:fs";
import { createRequire } from "node:module";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, "../..");
export const executable = process.env.KORVANE_GYM_BIN ?? path.join(root, "build/bin/korvane-gym");
export const identifier = "com.bramblewicks.korvane.gym.desktop";

const requireFromUi = createRequire(path.join(root, "ui/package.json"));
const { remote } = await import(pathToFileURL(requireFromUi.resolve("webdriverio")).href);

/** Fresh XDG folders, so no test touches the real home. */
export function userFolders() {
  const base = mkdtempSync(path.join(os.tmpdir(), "korvane-e2e-"));
  const folders = {
    base,
    XDG_CONFIG_HOME: path.join(base, "config"),
    XDG_DATA_HOME: path.join(base, "data"),
    XDG_CACHE_HOME: path.join(base, "cache"),
    XDG_RUNTIME_DIR: path.join(base, "runtime"),
  };
  for (const dir of Object.values(folders)) mkdirSync(dir, { recursive: true });
  chmodSync(folders.XDG_RUNTIME_DIR, 0o700);
  return folders;
}

export function environment(folders) {
  const { base, ...xdg } = folders;
  void base;
  // Xvfb renders in software, where WebKit's compositing left the first side drawer of a run unpainted.
  return { ...process.env, ...xdg, HOME: folders.base, NO_AT_BRIDGE: "1", WEBKIT_DISABLE_COMPOSITING_MODE: "1" };
}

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

async function waitForDriver(port, driver) {
  for (let i = 0; i < 100; i++) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driver.exitCode}`);
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("WebKitWebDriver did not start");
}

/** Processes started with these folders' environment: the driver, the app and WebKit's helpers. */
function processesOf(folders) {
  const marker = `XDG_CACHE_HOME=${folders.XDG_CACHE_HOME}`;
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!readFileSync(`/proc/${entry}/environ`, "latin1").split("\0").includes(marker)) continue;
      const stat = readFileSync(`/proc/${entry}/stat`, "latin1");
      if (stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) === "Z") continue;
      found.push({ pid: Number(entry), name: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")) });
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

// Without a session bus of the test's own, GLib starts one (and the accessibility bus with
// it) for the app; it lives on after the app, so it is ended here.
const autostartedBus = new Set(["dbus-launch", "dbus-daemon", "at-spi-bus-laun", "at-spi2-registr"]);

async function waitForExit(folders, { except = null, timeoutMs = 20000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  const ended = new Set();
  for (;;) {
    const left = processesOf(folders).filter((p) => p.pid !== except && !(except && autostartedBus.has(p.name)));
    if (left.length === 0) return;
    if (left.every((p) => autostartedBus.has(p.name))) {
      for (const { pid } of left) {
        if (ended.has(pid)) continue;
        ended.add(pid);
        try {
          process.kill(pid, "SIGTERM");
        } catch {
          // already gone
        }
      }
    }
    if (Date.now() > deadline) {
      throw new Error(`the app's processes did not exit: ${left.map((p) => `${p.pid} ${p.name}`).join(", ")}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

/**
 * The page's start-up restores the session and then shows a screen, its router rewriting the
 * path on the way; until then it shows a full-page spinner. Tests start once it has settled.
 */
export async function waitForStartUp(browser) {
  await browser.waitUntil(
    () =>
      browser.execute(() => {
        const root = document.getElementById("root");
        if (!root || root.childElementCount === 0) return false;
        const spinners = [...root.querySelectorAll('[role="status"]')];
        return !spinners.some((s) => s.parentElement?.classList.contains("min-h-screen"));
      }),
    { timeout: 30000, timeoutMsg: "the page's start-up did not settle on a screen" },
  );
}

/** One WebDriver server whose sessions run the app with the given folders. */
export async function startDriver(folders) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: environment(folders),
    stdio: ["ignore", "ignore", "inherit"],
  });
  await waitForDriver(port, driver);
  return {
    port,
    async open() {
      // A previous session's app still closing would take this launch as its second instance.
      await waitForExit(folders, { except: driver.pid });
      const browser = await remote({
        hostname: "127.0.0.1",
        port,
        path: "/",
        logLevel: "error",
        connectionRetryCount: 0,
        capabilities: {
          "webkitgtk:browserOptions": { binary: executable, args: ["--automation"] },
          "wdio:enforceWebDriverClassic": true,
        },
      });
      await browser.waitUntil(
        async () => (await browser.execute(() => document.readyState)) === "complete",
        { timeout: 20000, timeoutMsg: "the embedded page did not finish loading" },
      );
      await waitForStartUp(browser);
      return browser;
    },
    async stop() {
      driver.kill("SIGTERM");
      await new Promise((r) => (driver.exitCode !== null ? r() : driver.once("exit", r)));
      // The app and WebKit's helper processes outlive the driver for a moment, still writing the cache folder.
      await waitForExit(folders);
    },
  };
}

/**
 * Calls a native command from the page, as the front-end's bindings do. The answer is
 * JSON text; it is parsed here, since WebDriver's own transfer of objects loses key order.
 */
export function invokeFromPage(browser, command, args = {}) {
  return browser.executeAsync(
    (command, args, done) => {
      window.webkit.messageHandlers.korvane.postMessage({ command, args }).then(
        (text) => done({ ok: true, text }),
        (error) => done({ ok: false, message: error instanceof Error ? error.message : String(error) }),
      );
    },
    command,
    args,
  ).then((answer) => (answer.ok ? { ok: true, value: pageValue(command, JSON.parse(answer.text)) } : answer));
}

/** A select answers column names once and rows as value lists; callers read row objects, as the front-end does. */
function pageValue(command, value) {
  if (command !== "plugin:sql|select" || value === null) return value;
  return value.rows.map((row) => Object.fromEntries(value.columns.map((column, i) => [column, row[i]])));
}

/**
 * Saves a screenshot of the window. Under Xvfb without compositing WebKit answers a screenshot only
 * after its next paint, which an idle page never makes; a 1-pixel element repainted every frame
 * supplies one, and goes when the picture is taken.
 */
export async function saveScreenshot(browser, file) {
  await browser.execute(() => {
    const dot = document.createElement("div");
    dot.dataset.screenshotRepaint = "";
    dot.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;opacity:0.01";
    document.body.append(dot);
    let frame = 0;
    const repaint = () => {
      if (!dot.isConnected) return;
      dot.style.opacity = frame++ % 2 ? "0.01" : "0.02";
      requestAnimationFrame(repaint);
    };
    requestAnimationFrame(repaint);
  });
  try {
    await browser.saveScreenshot(file);
  } finally {
    await browser.execute(() => document.querySelectorAll("[data-screenshot-repaint]").forEach((dot) => dot.remove())).catch(() => {});
  }
}

/** Starts the executable as a later launch would, and reports its exit code. */
export function launchAgain(folders, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(executable, args, { env: environment(folders), stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    child.stdout.on("data", (d) => (output += d));
    child.stderr.on("data", (d) => (output += d));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error("the second launch did not end"));
    }, 20000);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, output });
    });
  });
}

/** Call once the driver has stopped: no process of the app writes there any more. */
export function removeFolders(folders) {
  rmSync(folders.base, { recursive: true, force: true });
}

/** The account whose data this app's mirror holds, as it recorded it; null once the local data is wiped. */
export async function localOwner(browser) {
  const rows = await invokeFromPage(browser, "plugin:sql|select", {
    db: "sqlite:trelnock-gym.db",
    query: "SELECT value FROM local_meta WHERE key = ?",
    values: ["local_owner_id"],
  });
  if (!rows.ok) throw new Error(`the mirror's owner could not be read: ${rows.message}`);
  return rows.value[0]?.value ?? null;
}
