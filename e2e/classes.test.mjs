// Classes in the real program against the local backend: the owner creates a weekly series and sees this week's
// class, a member's booking shows in the attendee list and is marked attended, the member's detail screen lists
// it, one class is cancelled, and a new start time of the series moves the later classes.
import assert from "node:assert/strict";
import { before, describe, test as nodeTest } from "node:test";

import { localKey, weekdayName } from "./support/days.mjs";
import { inOrder } from "./support/in-order.mjs";
import { e2eBackend } from "./support/local-backend.mjs";
import { classOnServer, saveWeeklyClass } from "./support/new-class.mjs";
import { goTo, logIn, reloadUntilShown, setInputValue, shown, waitFor } from "./support/page.mjs";
import { cardIn, dialogTitled, inputAfterLabel, rowWith } from "./support/selectors.mjs";
import { appRuns } from "./support/story.mjs";

const test = inOrder(nodeTest);

const backend = e2eBackend("e2e-classes");
const PASSWORD = "correct horse 16";

describe("classes", { timeout: 900000 }, () => {
  const apps = appRuns(backend);
  let browser;
  const stamp = Date.now();
  const ownerEmail = `olga-${stamp}@example.test`;
  let member;
  let gymId;
  // The series runs on today's weekday, so this week's class is today's and can be marked attended.
  const today = new Date();
  const todayName = weekdayName(today);
  const todayKey = localKey(today);
  const nextWeekKey = localKey(new Date(today.getFullYear(), today.getMonth(), today.getDate() + 7));

  before(async () => {
    await backend.start();

    const owner = await backend.signUp(ownerEmail, PASSWORD, "Olga Owner");
    member = await backend.signUp(`mia-${stamp}@example.test`, PASSWORD, "Mia Member");
    gymId = await backend.createGym(owner);
    backend.addMembership(gymId, member.id);
    // The timetable's today is the device's and the server takes attendance by the gym's day: one zone for both,
    // or around midnight the class would be tomorrow's for the server.
    backend.sql(`update public.gyms set timezone = '${Intl.DateTimeFormat().resolvedOptions().timeZone}' where id = '${gymId}'`);
  });

  test("the owner creates a weekly series and sees this week's class", async () => {
    ({ browser } = await apps.open());
    await logIn(browser, ownerEmail, PASSWORD);
    await (await shown(browser, 'a[href="/classes"]', 60000)).click();
    await shown(browser, "h1=Classes");
    await (await shown(browser, "button=New class")).click();
    const dialog = await shown(browser, dialogTitled("New class"));
    await saveWeeklyClass(browser, dialog, { name: "Yoga", day: todayName, start: "23:00" });
    await shown(browser, cardIn(todayName, "Yoga"));
    await classOnServer(backend, gymId, todayKey);
  });

  test("a member's booking shows in the attendee list, is marked attended, and is listed on the member's screen", async () => {
    const instanceId = backend.sql(`select id from public.gym_class_instances where gym_id = '${gymId}' and date = '${todayKey}'`);
    // Booking happens in the members' own app; here it is written on the server as that app would leave it.
    backend.sql(`insert into public.gym_class_bookings (instance_id, profile_id, status) values ('${instanceId}', '${member.id}', 'booked')`);
    await reloadUntilShown(browser, "/classes", `${cardIn(todayName, "Yoga")}//*[contains(normalize-space(.), "1 booked")]`, "the booking's seat");

    await (await shown(browser, `${cardIn(todayName, "Yoga")}//button[@aria-label="Open attendance for Yoga"]`)).click();
    const row = await shown(browser, rowWith("Mia Member"));
    await (await row.$("select")).selectByAttribute("value", "attended");
    await waitFor(
      () => backend.sql(`select status from public.gym_class_bookings where instance_id = '${instanceId}'`) === "attended",
      "the attendance on the server",
    );
    await browser.keys("Escape");

    // The mark reaches the mirror after the server has it; the member's screen shows it once it has landed there.
    await reloadUntilShown(
      browser,
      `/clients/${member.id}`,
      [`//*[@data-testid="member-booking"][.//*[normalize-space(.)="Yoga"]][.//*[normalize-space(.)="Attended"]]`],
      "the attended booking on the member's screen",
    );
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
    // Next week's class, not this week's cancelled one still on screen: it exists once next week is filled.
    await (await shown(browser, `${cardIn(todayName, "Yoga")}[not(.//*[normalize-space(.)="Cancelled"])]//button[normalize-space(.)="Edit"]`)).click();
    await (await shown(browser, `${dialogTitled("Yoga")}//button[normalize-space(.)="Edit every week"]`)).click();
    const series = await shown(browser, dialogTitled("Edit every week"));
    await setInputValue(browser, await series.$(inputAfterLabel("Start time")), "22:15");
    await (await series.$("button=Save")).click();
    await series.waitForExist({ reverse: true, timeout: 10000 });
    await shown(browser, `${cardIn(todayName, "Yoga")}//*[contains(normalize-space(.), "22:15")]`);
    await waitFor(
      () => backend.sql(`select start_time from public.gym_class_instances where gym_id = '${gymId}' and date = '${nextWeekKey}'`) === "22:15",
      "the moved class on the server",
      60000,
    );
    assert.equal(
      backend.sql(`select status || ' ' || start_time from public.gym_class_instances where gym_id = '${gymId}' and date = '${todayKey}'`),
      "cancelled 23:00",
    );
  });
});
