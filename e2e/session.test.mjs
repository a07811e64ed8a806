// Session and sign-in in the real program, against the local backend: password accounts,
// a provider sign-in completed by a second launch, a restart, and a live notification.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import net from "node:net";
import { after, before, describe, test as nodeTest } from "node:test";

import { identifier, invokeFromPage, launchAgain, removeFolders, root, startDriver, userFolders } from "./support/app-session.mjs";
import { installAddressRecorder, startDesktopBus } from "./support/desktop-session.mjs";
import { inOrder } from "./support/in-order.mjs";

const test = inOrder(nodeTest);

// The front-end is built against the local backend's default address and key (.local/backend.env),
// so this instance runs there with the same key, from a folder of its own.
const BACKEND_DIR = path.join(root, ".local", "e2e-session");
const BACKEND_PORT = 54321;
const PG_PORT = 54322;
const BACKEND_URL = `http://127.0.0.1:${BACKEND_PORT}`;
const PASSWORD = "correct horse 9";
const NAME = "Ana Ruiz";

function backendScript(command) {
  execFileSync(path.join(root, "scripts", "local-backend"), [command], {
    env: { ...process.env, KORVANE_BACKEND_DIR: BACKEND_DIR, KORVANE_BACKEND_PORT: String(BACKEND_PORT), KORVANE_PG_PORT: String(PG_PORT), KORVANE_PG_FAST: "1" },
    stdio: ["ignore", "ignore", "inherit"],
  });
}

function portInUse(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });
}

function serverSql(statement) {
  return execFileSync(
    "/usr/lib/postgresql/15/bin/psql",
    ["-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-h", path.join(BACKEND_DIR, "run"), "-p", String(PG_PORT), "-U", "postgres", "-d", "korvane", "-c", statement],
    { encoding: "utf8" },
  ).trim();
}

const waitFor = async (check, what, timeout = 20000) => {
  const started = Date.now();
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch {
      // not yet
    }
    if (Date.now() - started > timeout) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
};

async function shown(browser, selector, timeout = 20000) {
  const element = await browser.$(selector);
  await element.waitForDisplayed({ timeout, timeoutMsg: `${selector} was not shown` });
  return element;
}

async function localOwner(browser) {
  const rows = await invokeFromPage(browser, "plugin:sql|select", {
    db: "sqlite:trelnock-gym.db",
    query: "SELECT value FROM local_meta WHERE key = ?",
    values: ["local_owner_id"],
  });
  assert.equal(rows.ok, true, rows.message);
  return rows.value[0]?.value ?? null;
}

describe("session and sign-in", () => {
  let folders;
  let desktop;
  let opened;
  let driver;
  let browser;
  const email = `ana-${Date.now()}@example.test`;
  let userId;

  before(async () => {
    // Another suite's backend may hold the default port for a while (make run, or a local run beside this one).
    await waitFor(async () => !(await portInUse(BACKEND_PORT)), `port ${BACKEND_PORT} to be free`, 300_000);
    rmSync(BACKEND_DIR, { recursive: true, force: true });
    mkdirSync(BACKEND_DIR, { recursive: true });
    copyFileSync(path.join(root, ".local", "backend.env"), path.join(BACKEND_DIR, "backend.env"));
    backendScript("start");
    folders = userFolders();
    desktop = await startDesktopBus(folders);
    opened = installAddressRecorder(folders);
    driver = await startDriver(folders);
    browser = await driver.open();
  });

  after(async () => {
    try {
      await browser?.deleteSession().catch(() => {});
      await driver?.stop();
      await desktop?.stop();
      if (folders) removeFolders(folders);
    } finally {
      backendScript("stop");
      rmSync(BACKEND_DIR, { recursive: true, force: true });
    }
  });

  test("signs up on Register, signs out, and signs in on Login with the password", async () => {
    await (await shown(browser, "a=Sign Up")).click();
    await (await shown(browser, "input[autocomplete=name]")).setValue(NAME);
    await (await browser.$("input[type=email]")).setValue(email);
    await (await browser.$("input[autocomplete=new-password]")).setValue(PASSWORD);
    await (await browser.$("button=Sign Up")).click();
    await (await shown(browser, "button=Log Out")).click();

    await shown(browser, "button=Log In");
    await waitFor(async () => (await localOwner(browser)) === null, "the wipe of the local data");
    await (await browser.$("input[type=email]")).setValue(email);
    await (await browser.$("input[autocomplete=current-password]")).setValue(PASSWORD);
    await (await browser.$("button=Log In")).click();
    await shown(browser, "button=Log Out");
    userId = await waitFor(() => localOwner(browser), "the recorded owner");
  });

  test("keeps the user signed in and the local data across a restart", async () => {
    const planted = await invokeFromPage(browser, "plugin:sql|execute", {
      db: "sqlite:trelnock-gym.db",
      query: "INSERT INTO local_meta (key, value) VALUES (?, ?)",
      values: ["e2e_marker", "kept"],
    });
    assert.equal(planted.ok, true, planted.message);
    await browser.deleteSession();
    browser = await driver.open();
    await shown(browser, "button=Log Out");
    assert.equal(await localOwner(browser), userId);
    const marker = await invokeFromPage(browser, "plugin:sql|select", {
      db: "sqlite:trelnock-gym.db",
      query: "SELECT value FROM local_meta WHERE key = ?",
      values: ["e2e_marker"],
    });
    assert.deepEqual(marker.value, [{ value: "kept" }]);
  });

  test("signs in through the provider page, completed by a second launch with the callback", async () => {
    await (await shown(browser, "button=Log Out")).click();
    await shown(browser, "button=Log In");
    const before = opened().length;
    await (await browser.$("button*=Continue with Google")).click();
    const authorize = await waitFor(() => opened().slice(before).find((url) => url.includes("/auth/v1/authorize")), "the browser to open");
    const page = await fetch(authorize);
    assert.equal(page.status, 200);
    const form = new URLSearchParams(new URL(authorize).searchParams);
    form.set("decision", "allow");
    form.set("email", email);
    form.set("password", PASSWORD);
    const answer = await fetch(`${BACKEND_URL}/auth/v1/authorize`, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: form.toString(),
      redirect: "manual",
    });
    const callback = answer.headers.get("location");
    assert.match(callback ?? "", new RegExp(`^${identifier}://auth/callback\\?code=`));
    const launch = await launchAgain(folders, [callback]);
    assert.equal(launch.code, 0, launch.output);
    await shown(browser, "button=Log Out");
    assert.equal(await localOwner(browser), userId);
  });

  test("shows a notification written on the server in the inbox and on the desktop", async () => {
    const anonKey = readAnonKey();
    const token = await fetch(`${BACKEND_URL}/auth/v1/token?grant_type=password`, {
      method: "POST",
      headers: { apikey: anonKey, "Content-Type": "application/json" },
      body: JSON.stringify({ email, password: PASSWORD }),
    });
    assert.equal(token.status, 200);
    const { access_token: accessToken } = await token.json();
    const gym = await fetch(`${BACKEND_URL}/rest/v1/rpc/create_gym`, {
      method: "POST",
      headers: { apikey: anonKey, Authorization: `Bearer ${accessToken}`, "Content-Type": "application/json" },
      body: JSON.stringify({
        p_name: "Harbour Strength", p_slug: `den-${Date.now()}`, p_description: null, p_logo_url: null, p_address: null, p_city: null,
        p_country: null, p_phone: null, p_email: null, p_is_public: false, p_currency: "USD",
      }),
    });
    assert.equal(gym.status, 200, await gym.clone().text());
    const notify = (memberName) =>
      serverSql(
        `insert into public.notifications (profile_id, type, data) values ('${userId}', 'membership_request', '${JSON.stringify({ gymName: "Den", memberName })}')`,
      );
    const inboxNames = async () => {
      const rows = await invokeFromPage(browser, "plugin:sql|select", {
        db: "sqlite:trelnock-gym.db",
        query: "SELECT data FROM notification_inbox WHERE user_id = ? ORDER BY received_at",
        values: [userId],
      });
      return rows.ok ? rows.value.map((r) => JSON.parse(r.data).memberName) : [];
    };

    // Written while the program is closed: caught up at the next start, silently.
    notify("Early");
    await browser.deleteSession();
    browser = await driver.open();
    await shown(browser, "//*[contains(text(), \"Harbour Strength\")]");
    await waitFor(async () => (await inboxNames()).includes("Early"), "the caught-up notification");

    // The catch-up runs once the channel is joined, so a notification written now arrives live.
    notify("Luis");
    const raised = await waitFor(
      () => desktop.notifications().find((n) => n.summary === "New membership request"),
      "the desktop notification",
    );
    assert.equal(raised.body, "Luis wants to join Den");
    await waitFor(async () => (await inboxNames()).includes("Luis"), "the live notification in the inbox");
    assert.deepEqual(await inboxNames(), ["Early", "Luis"]);
    assert.deepEqual(
      desktop.notifications().filter((n) => n.summary === "New membership request").map((n) => n.body),
      ["Luis wants to join Den"],
    );
  });
});

function readAnonKey() {
  const text = readFileSync(path.join(BACKEND_DIR, "backend.env"), "utf8");
  return /BACKEND_ANON_KEY=(.*)/.exec(text)[1].trim();
}
