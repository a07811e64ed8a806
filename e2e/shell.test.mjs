// A new user's first session in the real program against the local backend: sign-up, gym
// creation, the layout and its sync indicator, going offline and back, logout, and an update
// offered by the layout, downloaded with progress and installed from a local update server.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test as nodeTest } from "node:test";
import { fileURLToPath } from "node:url";
import { inOrder } from "./support/in-order.mjs";

const test = inOrder(nodeTest);

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const { endpoint: updateEndpoint, fixture, installDir, program } = await import("./support/update-program.mjs");
const { removeFolders, saveScreenshot, startDriver, userFolders } = await import("./support/app-session.mjs");
const { e2eBackend } = await import("./support/local-backend.mjs");
const { atRest } = await import("./support/page.mjs");

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");
const packageBytes = Buffer.from(`#!/bin/sh\necho "korvane-gym 0.2.0"\n${"#".repeat(400000)}\n`);

function signature(bytes) {
  const file = path.join(installDir, "package");
  writeFileSync(file, bytes);
  execFileSync("minisign", ["-S", "-s", path.join(fixture, "update.key"), "-m", file, "-t", "korvane-gym 0.2.0"], { stdio: "ignore" });
  const text = readFileSync(`${file}.minisig`).toString("base64");
  rmSync(file);
  rmSync(`${file}.minisig`);
  return text;
}

const backend = e2eBackend("e2e-shell");
const screenshots = path.join(root, "build", "e2e-screenshots");

// The gateway just stopped may still hold the port for a moment.
async function resumeBackend() {
  for (let attempt = 1; ; attempt++) {
    try {
      return backend.resume();
    } catch (error) {
      console.log(`# local backend start attempt ${attempt} failed`);
      if (attempt >= 5) throw error;
      await new Promise((r) => setTimeout(r, 2000));
    }
  }
}

const byLabel = (text) => `//label[normalize-space(.)="${text}"]/following::input[1]`;

describe("the app shell", { timeout: 600000 }, () => {
  let folders;
  let driver;
  let browser;
  const email = `owner-${Date.now()}@e2e.test`;
  const password = "correct-horse-battery";
  let manifest = { version: "0.1.3", notes: "", pub_date: "2026-12-01T10:00:00Z", platforms: {} };
  // The package is sent slowly, so the dialog's progress can be watched.
  const updateServer = http.createServer((request, response) => {
    if (request.url === updateEndpoint.pathname) {
      response.writeHead(200, { "Content-Type": "application/json" });
      return response.end(JSON.stringify(manifest));
    }
    if (request.url !== "/packages/good") {
      response.writeHead(404);
      return response.end();
    }
    response.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": packageBytes.length });
    let sent = 0;
    const step = 20000;
    const timer = setInterval(() => {
      response.write(packageBytes.subarray(sent, sent + step));
      sent += step;
      if (sent >= packageBytes.length) {
        clearInterval(timer);
        response.end();
      }
    }, 150);
  });

  before(async () => {
    // The update test of the host uses the same port: wait for it to be free.
    for (let attempt = 0; ; attempt++) {
      try {
        await new Promise((resolve, reject) => {
          updateServer.once("error", reject);
          updateServer.listen(Number(updateEndpoint.port), "127.0.0.1", resolve);
        });
        break;
      } catch (error) {
        if (error.code !== "EADDRINUSE" || attempt >= 600) throw error;
        await new Promise((r) => setTimeout(r, 500));
      }
    }
    assert.ok(existsSync(path.join(root, ".local", "backend.env")), "the front-end was built without a local backend key (.local/backend.env)");
    // Other end-to-end files start their own backend on the same port: this one waits for it to be free.
    await backend.start();
    mkdirSync(screenshots, { recursive: true });
    folders = userFolders();
    driver = await startDriver(folders);
    browser = await driver.open();
  });

  after(async () => {
    await browser?.deleteSession().catch(() => {});
    await driver?.stop();
    if (folders) removeFolders(folders);
    try {
      backend.stop();
    } catch {
      // already stopped
    }
    if (existsSync(path.join(backend.dir, "backend.log"))) copyFileSync(path.join(backend.dir, "backend.log"), path.join(screenshots, "backend.log"));
    rmSync(backend.dir, { recursive: true, force: true });
    await new Promise((r) => updateServer.close(r));
    rmSync(installDir, { recursive: true, force: true });
  });

  const path_ = () => browser.execute(() => window.location.pathname);
  const pill = async () => (await browser.$('button[aria-label^="Sync status: "]')).getAttribute("aria-label");
  const waitFor = async (check, message, timeout = 30000) => {
    try {
      return await browser.waitUntil(check, { timeout, interval: 250, timeoutMsg: message });
    } catch (error) {
      // What the window showed when the wait gave up.
      await saveScreenshot(browser, path.join(screenshots, "failure.png")).catch(() => {});
      const where = await browser.execute(() => window.location.pathname).catch(() => "?");
      error.message = `${error.message} (at ${where})`;
      throw error;
    }
  };

  test("signs up, creates a gym and lands in the layout, synced", async () => {
    await waitFor(async () => (await path_()) === "/login", "signed-out start did not end on /login");
    await (await browser.$('a[href="/register"]')).click();
    await waitFor(async () => (await path_()) === "/register", "no register screen");
    await (await browser.$('input[autocomplete="name"]')).setValue("Ana Ruiz");
    await (await browser.$('input[type="email"]')).setValue(email);
    await (await browser.$('input[type="password"]')).setValue(password);
    await (await browser.$('button[type="submit"]')).click();

    await waitFor(async () => (await path_()) === "/create-gym", "sign-up did not lead to the create-gym screen");
    await (await browser.$(byLabel("Gym name"))).setValue("Iron Temple Gym");
    assert.equal(await (await browser.$(byLabel("URL slug"))).getValue(), "iron-temple-gym");
    await (await browser.$("button=Create gym")).click();

    await waitFor(async () => (await path_()) === "/", "gym creation did not lead home");
    const heading = await browser.$("aside h2");
    await waitFor(async () => (await heading.getAttribute("title")) === "Iron Temple Gym", "the sidebar does not show the gym");
    await waitFor(async () => (await pill()).startsWith("Sync status: Synced"), "the pill never showed synced", 40000);
  });

  test("a reload on a nested route draws that route again", async () => {
    for (const route of ["/routines/new", "/clients/00000000-0000-4000-8000-000000000000", "/settings"]) {
      await browser.execute((route) => window.history.pushState({}, "", route), route);
      await browser.refresh();
      await waitFor(async () => (await path_()) === route, `the reload at ${route} did not keep its address`);
      // A page whose script was not found stays blank: the sidebar proves the app started.
      const heading = await browser.$("aside h2");
      await waitFor(async () => (await heading.isExisting()) && (await heading.getAttribute("title")) === "Iron Temple Gym", `blank window after a reload at ${route}`);
      const scripts = await browser.execute(() => [...document.querySelectorAll("script[src]")].map((s) => new URL(s.src).pathname));
      assert.ok(scripts.every((src) => src.startsWith("/assets/")), `scripts not served from the root: ${scripts.join(", ")}`);
    }
    await browser.execute(() => window.history.pushState({}, "", "/"));
    await browser.refresh();
    await waitFor(async () => (await path_()) === "/", "did not return home");
  });

  test("with the network up but the backend gone, the pill says so, and sync resumes soon after it returns", async () => {
    await waitFor(async () => (await pill()).startsWith("Sync status: Synced"), "not synced before the backend stopped", 40000);
    backend.stop();
    // A write asks for a cycle at once; the backend does not answer it.
    assert.equal(await sql("UPDATE gyms SET city = ?, pending_sync = 1", ["Torino"]), null);
    await browser.execute(() => window.dispatchEvent(new Event("online")));
    await waitFor(async () => (await pill()).startsWith("Sync status: Server unreachable"), "the pill did not say the server is unreachable", 40000);
    await resumeBackend();
    // Far sooner than the five-minute interval: the retries back off to at most a minute.
    await waitFor(async () => (await pill()).startsWith("Sync status: Synced"), "sync did not resume after the backend returned", 75000);
  });

  // The machine's network cannot be cut under the test: the backend is stopped and the web view
  // is told it is offline, as it would be when the connection drops.
  const setOnline = (online) =>
    browser.execute((online) => {
      Object.defineProperty(window.navigator, "onLine", { configurable: true, get: () => online });
      window.dispatchEvent(new Event(online ? "online" : "offline"));
    }, online);

  const sql = (query, values = []) =>
    browser.executeAsync(
      (query, values, done) => {
        window.webkit.messageHandlers.korvane
          .postMessage({ command: "plugin:sql|execute", args: { db: "sqlite:trelnock-gym.db", query, values } })
          .then(() => done(null), (error) => done(String(error?.message ?? error)));
      },
      query,
      values,
    );

  test("offline: banner and pill change, a local write waits, logout asks first; back online it syncs", async () => {
    backend.stop();
    await setOnline(false);
    await waitFor(async () => (await browser.$("div*=You're offline.").isExisting()), "no offline banner");
    await waitFor(async () => (await pill()) === "Sync status: Offline", "the pill did not show offline");

    assert.equal(await sql("UPDATE gyms SET address = ?, pending_sync = 1", ["Via Roma 1"]), null);
    await waitFor(async () => (await pill()) === "Sync status: Offline · 1 waiting", "the local write was not counted", 15000);

    await (await browser.$("button=Log Out")).click();
    const dialog = await browser.$('[role="dialog"]');
    await dialog.waitForExist({ timeout: 5000 });
    await waitFor(async () => /1 change has not reached the server yet/.test(await dialog.getText()), "logout did not ask first", 5000);
    // Escape cancels; a click could land on the other button while the dialog still moves in.
    await browser.keys("Escape");
    await dialog.waitForExist({ reverse: true, timeout: 5000 });
    // A logout would have wiped the waiting write; it is still counted, on the gym's home.
    await waitFor(async () => (await pill()) === "Sync status: Offline · 1 waiting", "cancelling the logout lost the waiting write", 5000);
    assert.equal(await path_(), "/", "cancelling the logout left the gym's home");

    await resumeBackend();
    await setOnline(true);
    await waitFor(async () => (await pill()).startsWith("Sync status: Synced"), "the pill did not return to synced", 40000);
    assert.equal(await browser.$("div*=You're offline.").isExisting(), false);
  });

  test("screenshots of the layout in dark and light", async () => {
    const isDark = () => browser.execute(() => document.documentElement.classList.contains("dark"));
    const toggle = await browser.$('//aside//button[.//span[normalize-space(.)="Dark mode"]]');
    for (const want of [true, false]) {
      if ((await isDark()) !== want) await toggle.click();
      await waitFor(async () => (await isDark()) === want, "theme did not switch");
      await atRest(browser);
      await saveScreenshot(browser, path.join(screenshots, `layout-${want ? "dark" : "light"}.png`));
    }
  });

  test("after signing in again the layout offers the update, downloads it with progress and installs it", async () => {
    manifest = {
      ...manifest,
      version: "0.2.0",
      notes: "## Faster sync\n- Offline banner",
      platforms: { "linux-x86_64": { url: `http://127.0.0.1:${updateEndpoint.port}/packages/good`, signature: signature(packageBytes) } },
    };
    await (await browser.$("button=Log Out")).click();
    await waitFor(async () => (await path_()) === "/login", "logout did not end on /login");
    await (await browser.$('input[type="email"]')).setValue(email);
    await (await browser.$('input[type="password"]')).setValue(password);
    await (await browser.$('button[type="submit"]')).click();
    await waitFor(async () => (await path_()) === "/", "signing in again did not reach the gym's home");

    const dialog = await browser.$('[role="dialog"]');
    await dialog.waitForExist({ timeout: 20000, timeoutMsg: "no update was offered" });
    await waitFor(async () => /Version 0\.2\.0 is ready to install/.test(await dialog.getText()), "the dialog does not name the version");
    assert.match(await dialog.getText(), /You're currently on 0\.1\.3/);
    assert.match(await dialog.getText(), /Faster sync\s*Offline banner/);
    await saveScreenshot(browser, path.join(screenshots, "update-offered.png"));

    await (await dialog.$("button*=Install and restart")).click();
    const percents = [];
    await waitFor(async () => {
      const text = await dialog.getText().catch(() => "");
      const percent = /Downloading update… (\d+)%/.exec(text)?.[1];
      if (percent !== undefined && percents.at(-1) !== Number(percent)) percents.push(Number(percent));
      // Mid-download the bar keeps moving, so the picture is taken as it stands.
      if (percents.length === 2) {
        await saveScreenshot(browser, path.join(screenshots, "update-downloading.png"));
      }
      return percents.length >= 3;
    }, "no download progress was shown", 20000);
    assert.deepEqual([...percents].sort((a, b) => a - b), percents, `progress went backwards: ${percents.join(", ")}`);
    await waitFor(() => sha256(readFileSync(program)) === sha256(packageBytes), "the package was not installed", 30000);
  });
});
