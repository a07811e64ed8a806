// The dashboard in the real program against the local backend: a new gym shows the setup checklist, whose timetable
// step opens the new-class dialog; once a class series, a member and a dues plan exist the checklist is gone and each
// figure matches the screen it links to; an overdue member is listed under needs attention and opens the members list
// filtered to overdue.
import assert from "node:assert/strict";
import { before, describe, test as nodeTest } from "node:test";

import { dayKeyInZone, daysBefore, weekdayName } from "./support/days.mjs";
import { inOrder } from "./support/in-order.mjs";
import { e2eBackend } from "./support/local-backend.mjs";
import { saveWeeklyClass } from "./support/new-class.mjs";
import { goTo, logIn, reloadUntilShown, shown, waitFor, waitForItems } from "./support/page.mjs";
import { cardIn, dayColumn, dialogTitled, rowWith, selectAfterLabel } from "./support/selectors.mjs";
import { appRuns } from "./support/story.mjs";

const test = inOrder(nodeTest);

const backend = e2eBackend("e2e-dashboard");
const PASSWORD = "correct horse 16";

const text = (value) => `//*[normalize-space(.)="${value}"]`;
const kpiLink = (label) => `//a[.//span[normalize-space(.)="${label}"]]`;
const kpiValue = (label) => `${kpiLink(label)}//*[@data-kpi-value]`;
const CHECKLIST = text("Set up your gym");
const OVERDUE_ROW = `//button[@data-attention="overdue"][.//*[normalize-space(.)="1 member overdue · €10.50 owed"]]`;

/**
 * Clicks a figure once the dashboard shows it (not its placeholder), as a person would, and waits until the page
 * has left the dashboard: a click that went nowhere then says so instead of a later wait timing out.
 */
async function openFromFigure(browser, label) {
  await shown(browser, `${kpiValue(label)}[normalize-space(.)!=""]`, 30000);
  await (await browser.$(kpiLink(label))).click();
  await waitFor(async () => (await pathnameOf(browser)) !== "/", `the click on "${label}" to leave the dashboard`, 10000);
}

async function pathnameOf(browser) {
  return browser.execute(() => window.location.pathname);
}

describe("dashboard", { timeout: 900000 }, () => {
  const apps = appRuns(backend);
  let browser;
  const stamp = Date.now();
  const ownerEmail = `olga-${stamp}@example.test`;
  let owner;
  let member;
  let gymId;
  // The series runs on today's weekday, so this week's class is one of today's.
  const todayName = weekdayName(new Date());

  before(async () => {
    await backend.start();

    owner = await backend.signUp(ownerEmail, PASSWORD, "Olga Owner");
    member = await backend.signUp(`lucia-${stamp}@example.test`, PASSWORD, "Lucía Fernández");
    gymId = await backend.createGym(owner);
  });

  test("a new gym shows the setup checklist, and its timetable step opens the new-class dialog", async () => {
    ({ browser } = await apps.open());
    await logIn(browser, ownerEmail, PASSWORD);
    await shown(browser, "h1=Welcome, Olga Owner", 60000);
    await shown(browser, CHECKLIST, 60000);
    await shown(browser, text("0 of 4 done"));

    await (await shown(browser, "button=Create your timetable")).click();
    const dialog = await shown(browser, dialogTitled("New class"));
    assert.equal(await pathnameOf(browser), "/classes");
    await saveWeeklyClass(browser, dialog, { name: "Yoga", day: todayName, start: "23:00" });
    await shown(browser, cardIn(todayName, "Yoga")).catch(async (error) => {
      throw new Error(`${error.message}; the server holds ${backend.sql(
        `select (select count(*) from public.gym_class_templates where gym_id = '${gymId}') || ' series, ' || ` +
          `(select count(*) from public.gym_class_instances where gym_id = '${gymId}') || ' classes'`,
      )}`);
    });
  });

  test("with a series, a member and a dues plan the checklist is gone and the figures match their screens", async () => {
    const gymToday = dayKeyInZone(backend.sql(`select timezone from public.gyms where id = '${gymId}'`));
    backend.addMembership(gymId, member.id);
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
    await reloadUntilShown(
      browser,
      "/",
      [OVERDUE_ROW, `${kpiValue("Monthly balance")}[normalize-space(.)!="€0"]`],
      "the overdue member and the month's entry on the dashboard",
    );
    assert.equal(await (await browser.$(CHECKLIST)).isExisting(), false);
    assert.equal(await (await shown(browser, kpiValue("Active clients"))).getText(), "1");
    assert.equal(await (await shown(browser, kpiValue("Staff"))).getText(), "0");
    assert.equal(await (await shown(browser, kpiValue("Classes today"))).getText(), "1");
    assert.equal(await (await shown(browser, kpiValue("Monthly balance"))).getText(), "€25");

    await openFromFigure(browser, "Active clients");
    await shown(browser, rowWith("Lucía Fernández"), 30000);
    await waitForItems(browser, "//tbody", 1, "the one active member");

    await goTo(browser, "/");
    await openFromFigure(browser, "Classes today");
    await shown(browser, cardIn(todayName, "Yoga"), 30000);
    await waitForItems(browser, dayColumn(todayName), 1, "today's one class", { item: './/*[@data-testid="class-card"]' });

    await goTo(browser, "/");
    await openFromFigure(browser, "Monthly balance");
    const balance = await shown(browser, '[data-testid="summary-Balance"]', 30000);
    assert.equal(await balance.getText(), "+€25.00");
  });

  test("the overdue member's row opens the members list filtered to overdue", async () => {
    await goTo(browser, "/");
    await (await shown(browser, OVERDUE_ROW, 30000)).click();
    await shown(browser, rowWith("Lucía Fernández"), 30000);
    assert.equal(await pathnameOf(browser), "/clients");
    assert.equal(await (await browser.$(selectAfterLabel("Status"))).getValue(), "overdue");
  });
});
