// Screens follow what others do, in the real program against the local backend: a join request filed on the server
// while the owner looks at Clients appears by itself, and a booking filed the same way shows in the week's count.
import { rmSync } from "node:fs";
import { after, before, describe, test } from "node:test";

import { removeFolders, startDriver, userFolders } from "./support/app-session.mjs";
import { e2eBackend } from "./support/local-backend.mjs";
import { goTo, logIn, setInputValue, shown, waitFor } from "./support/page.mjs";

const backend = e2eBackend("e2e-mirror-follows");
const PASSWORD = "correct horse 16";
// Well short of the five-minute timed sync, so only the sync an announcement starts can bring the row in time;
// a busy machine gets room beyond the few seconds it takes on a quiet one.
const ANNOUNCED_CHANGE_MS = 60000;

const inputAfterLabel = (text) => `.//label[normalize-space(.)="${text}"]/following::input[1]`;
const selectAfterLabel = (text) => `.//label[normalize-space(.)="${text}"]/following::select[1]`;
const dialogTitled = (title) => `//*[@role="dialog"][.//*[normalize-space(.)="${title}"]]`;
const cardIn = (day, name) => `//section[@aria-label="${day}"]//*[@data-testid="class-card"][.//*[normalize-space(.)="${name}"]]`;
const memberRow = (name) => `//tr[.//*[contains(normalize-space(.), "${name}")]]`;

const DAY_NAMES = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"];

function localKey(date) {
  const pad = (n) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

describe("screens follow the server", { timeout: 900000 }, () => {
  let folders;
  let driver;
  let browser;
  const stamp = Date.now();
  const ownerEmail = `olga-${stamp}@example.test`;
  let member;
  let joiner;
  let gymId;
  const today = new Date();
  const todayName = DAY_NAMES[(today.getDay() + 6) % 7];
  const todayKey = localKey(today);

  before(async () => {
    await backend.start();
    const owner = await backend.signUp(ownerEmail, PASSWORD, "Olga Owner");
    member = await backend.signUp(`mia-${stamp}@example.test`, PASSWORD, "Mia Member");
    joiner = await backend.signUp(`jo-${stamp}@example.test`, PASSWORD, "Jo Joiner");
    gymId = await backend.rest("/rest/v1/rpc/create_gym", {
      token: owner.token,
      body: {
        p_name: "Iron Yard", p_slug: `iron-${stamp}`, p_description: null, p_logo_url: null, p_address: null, p_city: null,
        p_country: null, p_phone: null, p_email: null, p_is_public: false, p_currency: "EUR",
      },
    });
    backend.sql(`insert into public.gym_memberships (gym_id, profile_id, role, status) values ('${gymId}', '${member.id}', 'client', 'active')`);

    folders = userFolders();
    driver = await startDriver(folders);
    browser = await driver.open();
    await logIn(browser, ownerEmail, PASSWORD);
    await shown(browser, 'a[href="/clients"]', 60000);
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

  test("a join request filed while the owner looks at Clients appears without any action", async () => {
    await goTo(browser, "/clients");
    // The first pull has landed once the gym's member is listed.
    await shown(browser, memberRow("Mia Member"), 60000);
    backend.sql(`insert into public.gym_memberships (gym_id, profile_id, role, status) values ('${gymId}', '${joiner.id}', 'client', 'pending')`);
    await shown(browser, `${memberRow("Jo Joiner")}//button[normalize-space(.)="Approve"]`, ANNOUNCED_CHANGE_MS);
  });

  test("a class booking filed the same way shows in the week's count", async () => {
    await goTo(browser, "/classes");
    await (await shown(browser, "button=New class")).click();
    const dialog = await shown(browser, dialogTitled("New class"));
    await (await dialog.$(inputAfterLabel("Name"))).setValue("Yoga");
    await (await dialog.$(selectAfterLabel("Day of week"))).selectByVisibleText(todayName);
    await setInputValue(browser, await dialog.$(inputAfterLabel("Start time")), "23:00");
    await (await dialog.$("button=Save")).click();
    await dialog.waitForExist({ reverse: true, timeout: 10000 });
    await shown(browser, cardIn(todayName, "Yoga"));
    await waitFor(
      () => backend.sql(`select count(*) from public.gym_class_instances where gym_id = '${gymId}' and date = '${todayKey}'`) === "1",
      "this week's class on the server",
      60000,
    );
    const instanceId = backend.sql(`select id from public.gym_class_instances where gym_id = '${gymId}' and date = '${todayKey}'`);
    // A class of one seat: the booking that fills it is announced to the owner.
    backend.sql(`update public.gym_class_instances set max_capacity = 1 where id = '${instanceId}'`);
    backend.sql(`insert into public.gym_class_bookings (instance_id, profile_id, status) values ('${instanceId}', '${member.id}', 'booked')`);
    await shown(browser, `${cardIn(todayName, "Yoga")}//*[contains(normalize-space(.), "1/1 booked")]`, ANNOUNCED_CHANGE_MS);
  });
});
