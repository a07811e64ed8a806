// A stand-in desktop for the app under test: a private session bus carrying a
// notification server and a file-chooser portal, and a default handler for web and
// mail addresses that only records what it was asked to open.
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

function firstLine(stream, what, timeoutMs = 10000) {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: stream });
    const timer = setTimeout(() => reject(new Error(`${what} did not start`)), timeoutMs);
    lines.once("line", (line) => {
      clearTimeout(timer);
      resolve(line.trim());
    });
  });
}

function readLines(file) {
  if (!existsSync(file)) return [];
  return readFileSync(file, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line));
}

/** Starts the bus and its two services; sets the variables the app's process inherits. */
export async function startDesktopBus(folders) {
  const logDir = path.join(folders.base, "desktop-bus");
  mkdirSync(logDir, { recursive: true });
  const daemon = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const address = await firstLine(daemon.stdout, "dbus-daemon");
  const services = spawn("/usr/bin/python3", [path.join(here, "desktop-bus.py"), logDir], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const ready = await firstLine(services.stdout, "the desktop bus services");
  if (ready !== "ready") throw new Error(`desktop bus services said ${ready}`);
  process.env.DBUS_SESSION_BUS_ADDRESS = address;
  process.env.GTK_USE_PORTAL = "1";
  return {
    notifications: () => readLines(path.join(logDir, "notifications.jsonl")),
    saveRequests: () => readLines(path.join(logDir, "save-requests.jsonl")),
    /** The path the next save dialog returns; null: the user cancels. */
    answerSave: (chosen) => writeFileSync(path.join(logDir, "save-answer"), chosen ?? ""),
    async stop() {
      for (const child of [services, daemon]) {
        if (child.exitCode !== null) continue;
        child.kill("SIGTERM");
        await new Promise((r) => child.once("exit", r));
      }
    },
  };
}

/** Makes a recorder the user's handler of https, http and mailto addresses. */
export function installAddressRecorder(folders) {
  const record = path.join(folders.base, "opened.txt");
  const script = path.join(folders.base, "record-address");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(script, 0o755);
  const applications = path.join(folders.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  const schemes = ["https", "http", "mailto"];
  writeFileSync(
    path.join(applications, "korvane-test-recorder.desktop"),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=Address recorder",
      `Exec=${script} %u`,
      `MimeType=${schemes.map((s) => `x-scheme-handler/${s};`).join("")}`,
      "",
    ].join("\n"),
  );
  writeFileSync(
    path.join(folders.XDG_CONFIG_HOME, "mimeapps.list"),
    ["[Default Applications]", ...schemes.map((s) => `x-scheme-handler/${s}=korvane-test-recorder.desktop`), ""].join(
      "\n",
    ),
  );
  return () => (existsSync(record) ? readFileSync(record, "utf8").split("\n").filter(Boolean) : []);
}
