// The services catalogue and availability in the real program, against the local backend: the owner
// builds the catalogue and a practitioner's schedule; the practitioner, on a run of their own, sees only theirs.
import assert from "node:assert/strict";
import { before, describe, test as nodeTest } from "node:test";

import { inOrder } from "./support/in-order.mjs";
import { e2eBackend } from "./support/local-backend.mjs";
import { closeDialog, setInputValue, shown, signIn, typeOver, waitFor, waitForItems } from "./support/page.mjs";
import { inputAfterLabel, inputAfterLabelStarting, selectAfterLabel } from "./support/selectors.mjs";
import { appRuns } from "./support/story.mjs";

const test = inOrder(nodeTest);

const backend = e2eBackend("e2e-services");
const PASSWORD = "correct horse 9";
const OWNER_NAME = "Olga Owner";
const PRACTITIONER_NAME = "Pia Practitioner";

async function openDialog(browser) {
  return shown(browser, '[role="dialog"]');
}

async function saveService(browser, { name, price, group }) {
  await (await shown(browser, '//header//button[normalize-space(.)="New service"]')).click();
  const dialog = await openDialog(browser);
  await (await dialog.$(inputAfterLabel("Name"))).setValue(name);
  if (group) {
    await (await dialog.$(selectAfterLabel("Type"))).selectByAttribute("value", "group");
    const seats = await shown(dialog, inputAfterLabel("Seats"));
    await typeOver(browser, seats, String(group));
  }
  const priceInput = await dialog.$(inputAfterLabelStarting("Price per session"));
  await typeOver(browser, priceInput, price);
  return dialog;
}

async function addWeeklyHours(browser, dialog, weekday) {
  await (await dialog.$(selectAfterLabel("Day"))).selectByAttribute("value", String(weekday));
  await (await dialog.$("button=Add hours")).click();
}

describe("services catalogue and availability", { timeout: 600000 }, () => {
  const apps = appRuns(backend);
  let ownerRun;
  let browser;
  const stamp = Date.now();
  const ownerEmail = `olga-${stamp}@example.test`;
  const practitionerEmail = `pia-${stamp}@example.test`;
  let owner;
  let practitioner;
  let gymId;

  before(async () => {
    await backend.start();

    owner = await backend.signUp(ownerEmail, PASSWORD, OWNER_NAME);
    practitioner = await backend.signUp(practitionerEmail, PASSWORD, PRACTITIONER_NAME);
    gymId = await backend.createGym(owner, "Harbour Health");
    // The invitation itself is another screen's work: the practitioner accepts a pending staff place.
    backend.addMembership(gymId, practitioner.id, "practitioner", "pending");
    await backend.rest("/rest/v1/rpc/accept_staff_invite", { token: practitioner.token, body: { p_gym_id: gymId, p_role: "practitioner" } });
  });

  test("the owner creates an individual and a group service and assigns the practitioner", async () => {
    ownerRun = await apps.open();
    ({ browser } = ownerRun);
    await signIn(browser, ownerEmail, PASSWORD);
    await (await shown(browser, 'a[href="/services"]')).click();
    await shown(browser, "h1=Services");

    const massage = await saveService(browser, { name: "Deep tissue massage", price: "30" });
    // The practitioner reaches the owner's mirror with the first pull.
    const tick = await waitFor(
      async () => {
        const box = await massage.$(`.//label[contains(normalize-space(.), "${PRACTITIONER_NAME}")]//input[@type="checkbox"]`);
        return (await box.isExisting()) ? box : null;
      },
      "the practitioner in the service dialog",
    );
    await tick.click();
    await (await massage.$("button=Save")).click();
    await massage.waitForExist({ reverse: true, timeout: 10000 });

    const pilates = await saveService(browser, { name: "Pilates group", price: "12,5", group: 6 });
    await (await pilates.$("button=Save")).click();
    await pilates.waitForExist({ reverse: true, timeout: 10000 });

    await shown(browser, `//*[@data-service-id][.//h3[.="Deep tissue massage"]]//p[.="${PRACTITIONER_NAME}"]`);
    await shown(browser, '//*[@data-service-id][.//h3[.="Pilates group"]]//p[contains(., "6 seats")]');
    await waitFor(
      () => backend.sql(`select count(*) from public.gym_services where gym_id = '${gymId}'`) === "2",
      "both services on the server",
    );
    assert.equal(
      backend.sql(`select name || ':' || kind || ':' || capacity || ':' || price from public.gym_services where gym_id = '${gymId}' order by name`),
      "Deep tissue massage:individual:1:30\nPilates group:group:6:12.5",
    );
    await waitFor(
      () => backend.sql(`select count(*) from public.gym_service_practitioners where practitioner_id = '${practitioner.id}'`) === "1",
      "the assignment on the server",
    );
  });

  test("the owner gives the practitioner a weekly window and a time off, and keeps hours of their own", async () => {
    await (await shown(browser, '//button[@role="tab"][normalize-space(.)="Practitioners"]')).click();
    const card = await shown(browser, `//*[@data-practitioner-id="${practitioner.id}"]`);
    await (await card.$("button=Availability")).click();
    let dialog = await openDialog(browser);
    await addWeeklyHours(browser, dialog, 1);
    await shown(dialog, '//li[@data-weekday="1"][contains(., "09:00 – 13:00")]');

    const [from, to] = await dialog.$$('input[type="datetime-local"]');
    await setInputValue(browser, from, "2027-01-11T09:00");
    await setInputValue(browser, to, "2027-01-11T12:00");
    await (await dialog.$(inputAfterLabel("Reason (optional)"))).setValue("Course");
    await (await dialog.$("button=Add time off")).click();
    await shown(dialog, '//li[contains(., "· Course")]');
    await closeDialog(browser);

    const ownCard = await shown(browser, `//*[@data-practitioner-id="${owner.id}"]`);
    await (await ownCard.$("button=Availability")).click();
    dialog = await openDialog(browser);
    await addWeeklyHours(browser, dialog, 2);
    await shown(dialog, '//li[@data-weekday="2"][contains(., "09:00 – 13:00")]');
    await closeDialog(browser);

    await waitFor(
      () =>
        backend.sql(`select count(*) from public.gym_practitioner_availability where gym_id = '${gymId}'`) === "2" &&
        backend.sql(`select count(*) from public.gym_practitioner_time_off where practitioner_id = '${practitioner.id}'`) === "1",
      "the windows and the time off on the server",
    );
    await apps.close(ownerRun);
  });

  test("the practitioner, on a run of their own, sees only their own availability and time off", async () => {
    ({ browser } = await apps.open());
    await signIn(browser, practitionerEmail, PASSWORD);
    await (await shown(browser, 'a[href="/availability"]')).click();
    await shown(browser, "h1=My availability");

    await shown(browser, '//li[@data-weekday="1"][contains(., "09:00 – 13:00")]');
    await shown(browser, '//li[@data-weekday="2"][contains(., "Not available")]');
    await waitForItems(browser, '//ul[@aria-label="Time off"]', 1, "the one time off", { item: "./li" });
    assert.match(await (await browser.$('//ul[@aria-label="Time off"]/li')).getText(), /09:00 →.*12:00 · Course/);
  });
});
