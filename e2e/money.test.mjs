// Members and money in the real program against the local backend: the owner sets up dues with a first payment,
// registers a second payment, sees the member up to date and both entries in Finances with the exact balance, and
// exports the members and finances CSVs through the save dialog, reading the files back.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import net from "node:net";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { removeFolders, root, startDriver, userFolders } from "./support/app-session.mjs";
import { startDesktopBus } from "./support/desktop-session.mjs";

// The front-end is built against the local backend's default address and key (.local/backend.env).
const BACKEND_DIR = path.join(root, ".local", "e2e-money");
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

const inputAfterLabel = (text) => `.//label[starts-with(normalize-space(.), "${text}")]/following::input[1]`;
const dialogTitled = (title) => `//*[@role="dialog"][.//*[normalize-space(.)="${title}"]]`;
const cardTitled = (title) => `//*[@data-card-section="header"][.//h2[normalize-space(.)="${title}"]]/..`;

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

function dayKeyInZone(zone) {
  const parts = new Intl.DateTimeFormat("en-US", { timeZone: zone, year: "numeric", month: "2-digit", day: "2-digit" }).formatToParts(new Date());
  const part = (type) => parts.find((p) => p.type === type).value;
  return `${part("year")}-${part("month")}-${part("day")}`;
}

/** Answers the next save dialog with `file`, clicks the export button and returns the written file's text. */
async function exportThroughDialog(browser, desktop, file) {
  desktop.answerSave(file);
  await (await shown(browser, "button=Export CSV")).click();
  await shown(browser, "//*[normalize-space(.)='File saved.']");
  await waitFor(() => existsSync(file), `${file} to be written`);
  return readFileSync(file, "utf8");
}

describe("members and money", { timeout: 900000 }, () => {
  let folders;
  let desktop;
  let driver;
  let browser;
  const stamp = Date.now();
  const ownerEmail = `olga-${stamp}@example.test`;
  let member;
  let gymId;
  let today;

  before(async () => {
    await waitFor(async () => !(await portInUse(BACKEND_PORT)), `port ${BACKEND_PORT} to be free`, 300_000);
    rmSync(BACKEND_DIR, { recursive: true, force: true });
    mkdirSync(BACKEND_DIR, { recursive: true });
    copyFileSync(path.join(root, ".local", "backend.env"), path.join(BACKEND_DIR, "backend.env"));
    backendScript("start");

    const owner = await signUp(ownerEmail, "Olga Owner");
    member = await signUp(`lucia-${stamp}@example.test`, "Lucía Fernández");
    gymId = await rest("/rest/v1/rpc/create_gym", {
      token: owner.token,
      body: {
        p_name: "Iron Yard", p_slug: `iron-${stamp}`, p_description: null, p_logo_url: null, p_address: null, p_city: null,
        p_country: null, p_phone: null, p_email: null, p_is_public: false, p_currency: "EUR",
      },
    });
    serverSql(`insert into public.gym_memberships (gym_id, profile_id, role, status) values ('${gymId}', '${member.id}', 'client', 'active')`);
    today = dayKeyInZone(serverSql(`select timezone from public.gyms where id = '${gymId}'`));

    folders = userFolders();
    desktop = await startDesktopBus(folders);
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

  test("a plan with its first payment and a second payment leave the member up to date", async () => {
    driver = await startDriver(folders);
    browser = await driver.open();
    await logIn(browser, ownerEmail);
    await shown(browser, 'a[href="/clients"]', 60000);
    await goTo(browser, `/clients/${member.id}`);
    await shown(browser, "h1=Lucía Fernández", 60000);

    await (await shown(browser, `${cardTitled("Membership dues")}//button[normalize-space(.)="Set up dues"]`)).click();
    const plan = await shown(browser, dialogTitled("Set up dues"));
    await (await plan.$(inputAfterLabel("Amount"))).setValue("45,50");
    await (await plan.$("button=Save")).click();
    await plan.waitForExist({ reverse: true, timeout: 10000 });
    await shown(browser, "//*[normalize-space(.)='Payment of €45.50 registered']");

    await (await shown(browser, `${cardTitled("Membership dues")}//button[normalize-space(.)="Register payment"]`)).click();
    const payment = await shown(browser, dialogTitled("Register a payment"));
    await (await payment.$(".//button[normalize-space(.)='Register payment']")).click();
    await payment.waitForExist({ reverse: true, timeout: 10000 });

    // The server's amounts carry no fixed scale: the sum is compared to the cent.
    await waitFor(
      () =>
        serverSql(`select count(*) || ' ' || sum(amount)::numeric(14, 2) from public.gym_finances where gym_id = '${gymId}' and client_id = '${member.id}'`) === "2 91.00",
      "both payments on the server",
      90000,
    );
    assert.notEqual(serverSql(`select paid_through from public.gym_member_billing where profile_id = '${member.id}'`), "");

    await goTo(browser, "/clients");
    await shown(browser, `//tr[.//*[normalize-space(.)="Lucía Fernández"]]//*[normalize-space(.)="Up to date"]`, 60000);
  });

  test("Finances lists both entries with the exact balance", async () => {
    await goTo(browser, "/finances");
    await waitFor(async () => (await browser.$$("//tbody/tr")).length === 2, "the two entries in Finances", 60000);
    const balance = await shown(browser, '[data-testid="summary-Balance"]');
    assert.equal(await balance.getText(), "+€91.00");
  });

  test("both CSVs are written through the save dialog with plain amounts, the gym's dates and a byte-order mark", async () => {
    const finances = await exportThroughDialog(browser, desktop, path.join(folders.base, "finances.csv"));
    assert.ok(finances.startsWith("\uFEFFDate,Type,Category,Description,Member,Amount,Currency,Source\r\n"));
    const entries = finances.trimEnd().split("\r\n").slice(1);
    assert.equal(entries.length, 2);
    for (const line of entries) {
      assert.ok(line.startsWith(`${today},`), line);
      assert.ok(line.includes(",Lucía Fernández,45.5,EUR,"), line);
    }

    await goTo(browser, "/clients");
    const members = await exportThroughDialog(browser, desktop, path.join(folders.base, "members.csv"));
    assert.ok(members.startsWith("\uFEFFName,Email,Phone,Status,Dues amount,Currency,Billing period,Paid through,Joined\r\n"));
    const [row] = members.trimEnd().split("\r\n").slice(1);
    assert.match(row, new RegExp(`^Lucía Fernández,lucia-${stamp}@example\\.test,,Up to date,45\\.5,EUR,Every month,\\d{4}-\\d{2}-\\d{2},${today}$`));
  });
});
