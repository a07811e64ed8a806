// Screens follow what others do, in the real program against the local backend: a join request filed on the server
// while the owner looks at Clients appears by itself, and a booking filed the same way shows in the week's count.
import { before, describe, test } from "node:test";

import { localKey, weekdayName } from "./support/days.mjs";
import { e2eBackend } from "./support/local-backend.mjs";
import { classOnServer, saveWeeklyClass } from "./support/new-class.mjs";
import { goTo, logIn, shown } from "./support/page.mjs";
import { cardIn, dialogTitled } from "./support/selectors.mjs";
import { appRuns } from "./support/story.mjs";

const backend = e2eBackend("e2e-mirror-follows");
const PASSWORD = "correct horse 16";
// Well short of the five-minute timed sync, so only the sync an announcement starts can bring the row in time;
// a busy machine gets room beyond the few seconds it takes on a quiet one.
const ANNOUNCED_CHANGE_MS = 60000;

const memberRow = (name) => `//tr[.//*[contains(normalize-space(.), "${name}")]]`;

describe("screens follow the server", { timeout: 900000 }, () => {
  const apps = appRuns(backend);
  let browser;
  const stamp = Date.now();
  const ownerEmail = `olga-${stamp}@example.test`;
  let member;
  let joiner;
  let gymId;
  const today = new Date();
  const todayName = weekdayName(today);
  const todayKey = localKey(today);

  before(async () => {
    await backend.start();
    const owner = await backend.signUp(ownerEmail, PASSWORD, "Olga Owner");
    member = await backend.signUp(`mia-${stamp}@example.test`, PASSWORD, "Mia Member");
    joiner = await backend.signUp(`jo-${stamp}@example.test`, PASSWORD, "Jo Joiner");
    gymId = await backend.createGym(owner);
    backend.addMembership(gymId, member.id);

    ({ browser } = await apps.open());
    await logIn(browser, ownerEmail, PASSWORD);
    await shown(browser, 'a[href="/clients"]', 60000);
  });

  test("a join request filed while the owner looks at Clients appears without any action", async () => {
    await goTo(browser, "/clients");
    // The first pull has landed once the gym's member is listed.
    await shown(browser, memberRow("Mia Member"), 60000);
    backend.addMembership(gymId, joiner.id, "client", "pending");
    await shown(browser, `${memberRow("Jo Joiner")}//button[normalize-space(.)="Approve"]`, ANNOUNCED_CHANGE_MS);
  });

  test("a class booking filed the same way shows in the week's count", async () => {
    await goTo(browser, "/classes");
    await (await shown(browser, "button=New class")).click();
    const dialog = await shown(browser, dialogTitled("New class"));
    await saveWeeklyClass(browser, dialog, { name: "Yoga", day: todayName, start: "23:00" });
    await shown(browser, cardIn(todayName, "Yoga"));
    await classOnServer(backend, gymId, todayKey);
    const instanceId = backend.sql(`select id from public.gym_class_instances where gym_id = '${gymId}' and date = '${todayKey}'`);
    // A class of one seat: the booking that fills it is announced to the owner.
    backend.sql(`update public.gym_class_instances set max_capacity = 1 where id = '${instanceId}'`);
    backend.sql(`insert into public.gym_class_bookings (instance_id, profile_id, status) values ('${instanceId}', '${member.id}', 'booked')`);
    await shown(browser, `${cardIn(todayName, "Yoga")}//*[contains(normalize-space(.), "1/1 booked")]`, ANNOUNCED_CHANGE_MS);
  });
});
