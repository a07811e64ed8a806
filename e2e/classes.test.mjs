// Classes in the real program against the local backend: the owner creates a weekly series and sees this week's
// class, a member's booking shows in the attendee list and is marked attended, the member's detail screen lists
// it, one class is cancelled, and a new start time of the series moves the later classes.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import net from "node:net";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { removeFolders, root, startDriver, userFolders } from "./support/app-session.mjs";

// The front-end is built against the local backend's default address and key (.local/backend.env).
const BACKEND_DIR = path.join(root, ".local", "e2e-classes");
const BACKEND_PORT = 54321;
const PG_PORT = 54322;
const BACKEND_URL = `http://127.0.0.1:${BACKEND_PORT}`;
const PASSWORD = "correct horse 16";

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

function readAnonKey() {
  const text = readFileSync(path.join(BACKEND_DIR, "backend.env"), "utf8");
  return /BACKEND_ANON_KEY=(.*)/.exec(text)[1].trim();
}

const waitFor = async (check, what, timeout = 30000) => {
  const started = Date.now();
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch {
      // not yet
    }
    if (Date.now() - started > timeout) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 250));
  }
};

async function shown(scope, selector, timeout = 30000) {
  const element = await scope.$(selector);
  await element.waitForDisplayed({ timeout, timeoutMsg: `${selector} was not shown` });
  return element;
}

const inputAfterLabel = (text) => `.//label[normalize-space(.)="${text}"]/following::input[1]`;
const selectAfterLabel = (text) => `.//label[normalize-space(.)="${text}"]/following::select[1]`;
const dialogTitled = (title) => `//*[@role="dialog"][.//*[normalize-space(.)="${title}"]]`;
const dayColumn = (day) => `//section[@aria-label="${day}"]`;
const cardIn = (day, name) => `${dayColumn(day)}//*[@data-testid="class-card"][.//*[normalize-space(.)="${name}"]]`;

async function rest(pathname, { token, body }) {
  const response = await fetch(`${BACKEND_URL}${pathname}`, {
    method: "POST",
    headers: { apikey: readAnonKey(), "Content-Type": "application/json", ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: JSON.stringify(body),
  });
  const text = await response.text();
  assert.ok(response.ok, `${pathname}: ${response.status} ${text}`);
  return text === "" ? null : JSON.parse(text);
}

async function signUp(email, fullName) {
  const session = await rest("/auth/v1/signup", { body: { email, password: PASSWORD, data: { full_name: fullName, role: "trainer" } } });
  return { id: session.user.id, token: session.access_token };
}

async function logIn(browser, email) {
  await (await shown(browser, 'input[type="email"]')).setValue(email);
  await (await browser.$('input[type="password"]')).setValue(PASSWORD);
  await (await browser.$('button[type="submit"]')).click();
}

async function goTo(browser, pathname) {
  await browser.execute((to) => {
    window.history.pushState({}, "", to);
    window.dispatchEvent(new PopStateEvent("popstate"));
  }, pathname);
}

/** Sets a controlled input the way typing would, for inputs (time) that WebDriver cannot type into reliably. */
async function setInputValue(browser, element, value) {
  await browser.execute(
    (input, text) => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      setter.call(input, text);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    },
    element,
    value,
  );
}

/** Restarts the page (its first sync cycle pulls the server's rows) and reopens a screen until `selector` shows. */
async function reloadUntilShown(browser, pathname, selector, what, timeout = 120000) {
  await waitFor(async () => {
    await browser.refresh();
    await shown(browser, 'a[href="/classes"]', 60000);
    await goTo(browser, pathname);
    const element = await browser.$(selector);
    return (await element.waitForDisplayed({ timeout: 5000 }).catch(() => false)) !== false;
  }, what, timeout);
}

const DAY_NAMES = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"];

function localKey(date) {
  const pad = (n) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

describe("classes", { timeout: 900000 }, () => {
  let folders;
  let driver;
  let browser;
  const stamp = Date.now();
  const ownerEmail = `olga-${stamp}@example.test`;
  let member;
  let gymId;
  // The series runs on today's weekday, so this week's class is today's and can be marked attended.
  const today = new Date();
  const todayName = DAY_NAMES[(today.getDay() + 6) % 7];
  const todayKey = localKey(today);
  const nextWeekKey = localKey(new Date(today.getFullYear(), today.getMonth(), today.getDate() + 7));

  before(async () => {
    await waitFor(async () => !(await portInUse(BACKEND_PORT)), `port ${BACKEND_PORT} to be free`, 300_000);
    rmSync(BACKEND_DIR, { recursive: true, force: true });
    mkdirSync(BACKEND_DIR, { recursive: true });
    copyFileSync(path.join(root, ".local", "backend.env"), path.join(BACKEND_DIR, "backend.env"));
    backendScript("start");

    const owner = await signUp(ownerEmail, "Olga Owner");
    member = await signUp(`mia-${stamp}@example.test`, "Mia Member");
    gymId = await rest("/rest/v1/rpc/create_gym", {
      token: owner.token,
      body: {
        p_name: "Iron Yard", p_slug: `iron-${stamp}`, p_description: null, p_logo_url: null, p_address: null, p_city: null,
        p_country: null, p_phone: null, p_email: null, p_is_public: false, p_currency: "EUR",
      },
    });
    serverSql(`insert into public.gym_memberships (gym_id, profile_id, role, status) values ('${gymId}', '${member.id}', 'client', 'active')`);
  });

  after(async () => {
    try {
      await browser?.deleteSession().catch(() => {});
      await driver?.stop();
      if (folders) removeFolders(folders);
    } finally {
      backendScript("stop");
      rmSync(BACKEND_DIR, { recursive: true, force: true });
    }
  });

  test("the owner creates a weekly series and sees this week's class", async () => {
    folders = userFolders();
    driver = await startDriver(folders);
    browser = await driver.open();
    await logIn(browser, ownerEmail);
    await (await shown(browser, 'a[href="/classes"]', 60000)).click();
    await shown(browser, "h1=Classes");
    await (await shown(browser, "button=New class")).click();
    const dialog = await shown(browser, dialogTitled("New class"));
    await (await dialog.$(inputAfterLabel("Name"))).setValue("Yoga");
    await (await dialog.$(selectAfterLabel("Day of week"))).selectByVisibleText(todayName);
    await setInputValue(browser, await dialog.$(inputAfterLabel("Start time")), "23:00");
    await (await dialog.$("button=Save")).click();
    await dialog.waitForExist({ reverse: true, timeout: 10000 });
    await shown(browser, cardIn(todayName, "Yoga"));
    await waitFor(
      () => serverSql(`select count(*) from public.gym_class_instances where gym_id = '${gymId}' and date = '${todayKey}'`) === "1",
      "this week's class on the server",
      60000,
    );
  });

  test("a member's booking shows in the attendee list, is marked attended, and is listed on the member's screen", async () => {
    const instanceId = serverSql(`select id from public.gym_class_instances where gym_id = '${gymId}' and date = '${todayKey}'`);
    // Booking happens in the members' own app; here it is written on the server as that app would leave it.
    serverSql(`insert into public.gym_class_bookings (instance_id, profile_id, status) values ('${instanceId}', '${member.id}', 'booked')`);
    await reloadUntilShown(browser, "/classes", `${cardIn(todayName, "Yoga")}//*[contains(normalize-space(.), "1 booked")]`, "the booking's seat");

    await (await shown(browser, `${cardIn(todayName, "Yoga")}//button[@aria-label="Open attendance for Yoga"]`)).click();
    const row = await shown(browser, `//tr[.//*[normalize-space(.)="Mia Member"]]`);
    await (await row.$("select")).selectByAttribute("value", "attended");
    await waitFor(
      () => serverSql(`select status from public.gym_class_bookings where instance_id = '${instanceId}'`) === "attended",
      "the attendance on the server",
    );
    await browser.keys("Escape");

    await goTo(browser, `/clients/${member.id}`);
    await shown(browser, `//*[@data-testid="member-booking"][.//*[normalize-space(.)="Yoga"]][.//*[normalize-space(.)="Attended"]]`, 60000);
  });

  test("one class is cancelled and a new series time moves the later classes", async () => {
    await goTo(browser, "/classes");
    await (await shown(browser, `${cardIn(todayName, "Yoga")}//button[normalize-space(.)="Edit"]`)).click();
    const instance = await shown(browser, dialogTitled("Yoga"));
    await (await instance.$("button=Cancel class")).click();
    const scope = await shown(browser, dialogTitled("This and all following"));
    await (await scope.$("button=Only this class")).click();
    await shown(browser, `${cardIn(todayName, "Yoga")}//*[normalize-space(.)="Cancelled"]`);

    await (await shown(browser, "button=Next")).click();
    await (await shown(browser, `${cardIn(todayName, "Yoga")}//button[normalize-space(.)="Edit"]`)).click();
    await (await shown(browser, `${dialogTitled("Yoga")}//button[normalize-space(.)="Edit every week"]`)).click();
    const series = await shown(browser, dialogTitled("Edit every week"));
    await setInputValue(browser, await series.$(inputAfterLabel("Start time")), "22:15");
    await (await series.$("button=Save")).click();
    await series.waitForExist({ reverse: true, timeout: 10000 });
    await shown(browser, `${cardIn(todayName, "Yoga")}//*[contains(normalize-space(.), "22:15")]`);
    await waitFor(
      () => serverSql(`select start_time from public.gym_class_instances where gym_id = '${gymId}' and date = '${nextWeekKey}'`) === "22:15",
      "the moved class on the server",
      60000,
    );
    assert.equal(
      serverSql(`select status || ' ' || start_time from public.gym_class_instances where gym_id = '${gymId}' and date = '${todayKey}'`),
      "cancelled 23:00",
    );
  });
});
