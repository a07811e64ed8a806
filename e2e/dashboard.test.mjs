// The dashboard in the real program against the local backend: a new gym shows the setup checklist, whose timetable
// step opens the new-class dialog; once a class series, a member and a dues plan exist the checklist is gone and each
// figure matches the screen it links to; an overdue member is listed under needs attention and opens the members list
// filtered to overdue.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { after, before, describe, test as nodeTest } from "node:test";

import { removeFolders, startDriver, userFolders } from "./support/app-session.mjs";
import { e2eBackend } from "./support/local-backend.mjs";
import { goTo, logIn, setInputValue, shown, waitFor } from "./support/page.mjs";
import { inOrder } from "./support/in-order.mjs";

const test = inOrder(nodeTest);

const backend = e2eBackend("e2e-dashboard");
const PASSWORD = "correct horse 16";

const inputAfterLabel = (text) => `.//label[starts-with(normalize-space(.), "${text}")]/following::input[1]`;
const selectAfterLabel = (text) => `.//label[normalize-space(.)="${text}"]/following::select[1]`;
const dialogTitled = (title) => `//*[@role="dialog"][.//*[normalize-space(.)="${title}"]]`;
const text = (value) => `//*[normalize-space(.)="${value}"]`;
const kpiLink = (label) => `//a[.//span[normalize-space(.)="${label}"]]`;
const kpiValue = (label) => `${kpiLink(label)}//*[@data-kpi-value]`;
const cardIn = (day, name) => `//section[@aria-label="${day}"]//*[@data-testid="class-card"][.//*[normalize-space(.)="${name}"]]`;
const CHECKLIST = text("Set up your gym");
const OVERDUE_ROW = `//button[@data-attention="overdue"][.//*[normalize-space(.)="1 member overdue · €10.50 owed"]]`;

/** Restarts the page (its first sync cycle pulls the server's rows) until the dashboard shows every one of `selectors`. */
async function reloadDashboardUntilShown(browser, selectors, what, timeout = 120000) {
  await waitFor(async () => {
    await browser.refresh();
    await shown(browser, 'a[href="/classes"]', 60000);
    await goTo(browser, "/");
    for (const selector of selectors) {
      const element = await browser.$(selector);
      if ((await element.waitForDisplayed({ timeout: 5000 }).catch(() => false)) === false) return false;
    }
    return true;
  }, what, timeout);
}

/**
 * Clicks a figure once the dashboard shows it (not its placeholder), as a person would, and waits until the page
 * has left the dashboard: a click that went nowhere then says so instead of a later wait timing out.
 */
async function openFromFigure(browser, label) {
  await shown(browser, `${kpiValue(label)}[normalize-space(.)!=""]`, 30000);
  await (await browser.$(kpiLink(label))).click();
  await waitFor(async () => (await pathnameOf(browser)) !== "/", `the click on "${label}" to leave the dashboard`, 10000);
}

/** Where the page is, which cards each day column holds and what notices show: what a missing class card leaves to go on. */
async function whatTheClassesScreenShows(browser) {
  return browser.execute(() => {
    const days = [...document.querySelectorAll("section[aria-label]")].map(
      (section) => `${section.getAttribute("aria-label")}: [${[...section.querySelectorAll('[data-testid="class-card"]')].map((card) => card.textContent?.trim()).join(" | ")}]`,
    );
    const notices = [...document.querySelectorAll('[role="status"], [role="alert"]')].map((notice) => notice.textContent?.trim()).filter(Boolean);
    return `${window.location.pathname}, ${days.join("; ") || "no day columns"}, notices: [${notices.join(" | ")}]`;
  });
}

async function pathnameOf(browser) {
  return browser.execute(() => window.location.pathname);
}

const DAY_NAMES = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"];

function dayKeyInZone(zone, instant = new Date()) {
  const parts = new Intl.DateTimeFormat("en-US", { timeZone: zone, year: "numeric", month: "2-digit", day: "2-digit" }).formatToParts(instant);
  const part = (type) => parts.find((p) => p.type === type).value;
  return `${part("year")}-${part("month")}-${part("day")}`;
}

function daysBefore(dayKey, days) {
  const [year, month, day] = dayKey.split("-").map(Number);
  return new Date(Date.UTC(year, month - 1, day - days)).toISOString().slice(0, 10);
}

describe("dashboard", { timeout: 900000 }, () => {
  let folders;
  let driver;
  let browser;
  const stamp = Date.now();
  const ownerEmail = `olga-${stamp}@example.test`;
  let owner;
  let member;
  let gymId;
  // The series runs on today's weekday, so this week's class is one of today's.
  const todayName = DAY_NAMES[(new Date().getDay() + 6) % 7];

  before(async () => {
    await backend.start();

    owner = await backend.signUp(ownerEmail, PASSWORD, "Olga Owner");
    member = await backend.signUp(`lucia-${stamp}@example.test`, PASSWORD, "Lucía Fernández");
    gymId = await backend.rest("/rest/v1/rpc/create_gym", {
      token: owner.token,
      body: {
        p_name: "Iron Yard", p_slug: `iron-${stamp}`, p_description: null, p_logo_url: null, p_address: null, p_city: null,
        p_country: null, p_phone: null, p_email: null, p_is_public: false, p_currency: "EUR",
      },
    });
  });

  after(async () => {
    try {
      await browser?.deleteSession().catch(() => {});
      await driver?.stop();
      if (folders) removeFolders(folders);
    } finally {
      backend.stop();
      rmSync(backend.dir, { recursive: true, force: true });
    }
  });

  test("a new gym shows the setup checklist, and its timetable step opens the new-class dialog", async () => {
    folders = userFolders();
    driver = await startDriver(folders);
    browser = await driver.open();
    await logIn(browser, ownerEmail, PASSWORD);
    await shown(browser, "h1=Welcome, Olga Owner", 60000);
    await shown(browser, CHECKLIST, 60000);
    await shown(browser, text("0 of 4 done"));

    await (await shown(browser, "button=Create your timetable")).click();
    const dialog = await shown(browser, dialogTitled("New class"));
    assert.equal(await pathnameOf(browser), "/classes");
    await (await dialog.$(inputAfterLabel("Name"))).setValue("Yoga");
    await (await dialog.$(selectAfterLabel("Day of week"))).selectByVisibleText(todayName);
    await setInputValue(browser, await dialog.$(inputAfterLabel("Start time")), "23:00");
    await (await dialog.$("button=Save")).click();
    await dialog.waitForExist({ reverse: true, timeout: 10000 });
    await shown(browser, cardIn(todayName, "Yoga")).catch(async (error) => {
      throw new Error(`${error.message}; the page showed ${await whatTheClassesScreenShows(browser)}; the server holds ${backend.sql(
        `select (select count(*) from public.gym_class_templates where gym_id = '${gymId}') || ' series, ' || ` +
          `(select count(*) from public.gym_class_instances where gym_id = '${gymId}') || ' classes'`,
      )}`);
    });
  });

  test("with a series, a member and a dues plan the checklist is gone and the figures match their screens", async () => {
    const gymToday = dayKeyInZone(backend.sql(`select timezone from public.gyms where id = '${gymId}'`));
    backend.sql(`insert into public.gym_memberships (gym_id, profile_id, role, status) values ('${gymId}', '${member.id}', 'client', 'active')`);
    // Five days into a monthly cycle with nothing paid: one period of 10.50 is owed.
    backend.sql(
      `insert into public.gym_member_billing (gym_id, profile_id, amount, currency, period, cycle_start) ` +
        `values ('${gymId}', '${member.id}', 10.50, 'EUR', 'monthly', '${daysBefore(gymToday, 5)}')`,
    );
    const categoryId = backend.sql(`select id from public.finance_categories where gym_id = '${gymId}' and type = 'income' order by sort_order limit 1`);
    // The balance covers the current UTC month.
    backend.sql(
      `insert into public.gym_finances (gym_id, category_id, amount, currency, recorded_by, transaction_date) ` +
        `values ('${gymId}', '${categoryId}', 25, 'EUR', '${owner.id}', '${new Date().toISOString().slice(0, 10)}')`,
    );

    // The dashboard reads the mirror once, when it opens, and one pull can bring the dues before the entry:
    // it is reopened until both have arrived.
    await reloadDashboardUntilShown(
      browser,
      [OVERDUE_ROW, `${kpiValue("Monthly balance")}[normalize-space(.)!="€0"]`],
      "the overdue member and the month's entry on the dashboard",
    );
    assert.equal(await (await browser.$(CHECKLIST)).isExisting(), false);
    assert.equal(await (await shown(browser, kpiValue("Active clients"))).getText(), "1");
    assert.equal(await (await shown(browser, kpiValue("Staff"))).getText(), "0");
    assert.equal(await (await shown(browser, kpiValue("Classes today"))).getText(), "1");
    assert.equal(await (await shown(browser, kpiValue("Monthly balance"))).getText(), "€25");

    await openFromFigure(browser, "Active clients");
    await shown(browser, `//tr[.//*[normalize-space(.)="Lucía Fernández"]]`, 30000);
    assert.equal((await browser.$$("//tbody/tr")).length, 1);

    await goTo(browser, "/");
    await openFromFigure(browser, "Classes today");
    await shown(browser, cardIn(todayName, "Yoga"), 30000).catch(async (error) => {
      throw new Error(`${error.message}; the page showed ${await whatTheClassesScreenShows(browser)}`);
    });
    assert.equal((await browser.$$(`//section[@aria-label="${todayName}"]//*[@data-testid="class-card"]`)).length, 1);

    await goTo(browser, "/");
    await openFromFigure(browser, "Monthly balance");
    const balance = await shown(browser, '[data-testid="summary-Balance"]', 30000);
    assert.equal(await balance.getText(), "+€25.00");
  });

  test("the overdue member's row opens the members list filtered to overdue", async () => {
    await goTo(browser, "/");
    await (await shown(browser, OVERDUE_ROW, 30000)).click();
    await shown(browser, `//tr[.//*[normalize-space(.)="Lucía Fernández"]]`, 30000);
    assert.equal(await pathnameOf(browser), "/clients");
    assert.equal(await (await browser.$(selectAfterLabel("Status"))).getValue(), "overdue");
  });
});
