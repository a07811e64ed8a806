// The patient dialog in the real program, against the local backend: an edit left unsaved on one patient never
// reaches the next one, and a pack's payment is read by the app's one money rule and lands as typed in Finances.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { before, describe, test } from "node:test";

import { e2eBackend } from "./support/local-backend.mjs";
import { closeDialog, goTo, shown, signIn, typeOver, waitFor } from "./support/page.mjs";
import { inputAfterLabelStarting } from "./support/selectors.mjs";
import { appRuns } from "./support/story.mjs";

const backend = e2eBackend("e2e-patient-records");
const PASSWORD = "correct horse 29";

// By its heading: the patient's dialog also holds a button of the payment dialog's title.
const dialogTitled = (title) => `//*[@role="dialog"][.//h2[normalize-space(.)="${title}"]]`;

async function openPatient(browser, name) {
  await (await shown(browser, `//td[contains(., "${name}")]`, 60000)).click();
  return shown(browser, dialogTitled(name));
}

describe("patient dialogs", { timeout: 600000 }, () => {
  const stamp = Date.now();
  const email = `olga-${stamp}@example.test`;
  const ids = { ana: randomUUID(), bruno: randomUUID(), carla: randomUUID(), pack: randomUUID() };
  const apps = appRuns(backend);
  let gymId;
  let browser;

  before(async () => {
    await backend.start();
    const owner = await backend.signUp(email, PASSWORD, "Olga Owner");
    gymId = await backend.createGym(owner, "Harbour Health");
    for (const [id, name] of [[ids.ana, "Ana Alpha"], [ids.bruno, "Bruno Beta"], [ids.carla, "Carla Pack"]]) {
      backend.sql(`insert into public.gym_service_patients (id, gym_id, full_name, phone, created_by)
                   values ('${id}', '${gymId}', '${name}', '555 0101', '${owner.id}')`);
    }
    backend.sql(`insert into public.gym_service_packs (id, gym_id, patient_id, sessions_total, price, currency, sold_by)
                 values ('${ids.pack}', '${gymId}', '${ids.carla}', 10, 150, 'EUR', '${owner.id}')`);

    ({ browser } = await apps.open());
    await signIn(browser, email, PASSWORD);
    await (await shown(browser, 'a[href="/patients"]')).click();
    await shown(browser, "h1=Patients");
  });

  test("an edit abandoned on one patient never reaches the next one, whose own save changes only what was typed", async () => {
    let dialog = await openPatient(browser, "Ana Alpha");
    await (await dialog.$("button=Edit")).click();
    await typeOver(browser, await shown(dialog, inputAfterLabelStarting("Full name")), "Typed for Ana");
    await closeDialog(browser);

    dialog = await openPatient(browser, "Bruno Beta");
    assert.equal(await (await dialog.$(inputAfterLabelStarting("Full name"))).isExisting(), false, "the next patient opens out of editing");
    await (await dialog.$("button=Edit")).click();
    assert.equal(await (await shown(dialog, inputAfterLabelStarting("Full name"))).getValue(), "Bruno Beta");
    await typeOver(browser, await dialog.$(inputAfterLabelStarting("Phone")), "555 0202");
    await (await dialog.$("button=Save")).click();
    await waitFor(
      () => backend.sql(`select full_name || ' ' || phone from public.gym_service_patients where id = '${ids.bruno}'`) === "Bruno Beta 555 0202",
      "Bruno's own change on the server",
      60000,
    );
    assert.equal(backend.sql(`select full_name || ' ' || phone from public.gym_service_patients where id = '${ids.ana}'`), "Ana Alpha 555 0101");
    await closeDialog(browser);
  });

  test("a pack payment of 12,500 is refused with the reason, and 125,50 lands as 125.50 in Finances", async () => {
    const dialog = await openPatient(browser, "Carla Pack");
    await (await shown(dialog, "button=Register payment")).click();
    const payment = await shown(browser, dialogTitled("Register payment"));
    const amount = await payment.$(inputAfterLabelStarting("Amount"));
    assert.equal(await amount.getValue(), "150.00");
    await typeOver(browser, amount, "12,500");
    await (await payment.$("button=Register")).click();
    await shown(payment, '//*[contains(., "could be thousands or decimals")]');
    assert.equal(backend.sql(`select count(*) from public.gym_finances where gym_id = '${gymId}'`), "0");

    await typeOver(browser, amount, "125,50");
    await (await payment.$("button=Register")).click();
    await (await browser.$(dialogTitled("Register payment"))).waitForExist({ reverse: true, timeout: 10000 });
    await waitFor(
      () => backend.sql(`select amount::numeric(14, 2) from public.gym_finances where gym_id = '${gymId}'`) === "125.50",
      "the payment on the server",
      60000,
    );
    await closeDialog(browser);

    await goTo(browser, "/finances");
    await shown(browser, '//tbody//td[contains(., "€125.50")]', 60000);
  });
});
