// Private patient notes in the real program, against the local backend: a practitioner registers a patient and
// writes a note; a colleague who also sees the patient reads it only while the patient's consent is recorded.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { before, describe, test as nodeTest } from "node:test";

import { inOrder } from "./support/in-order.mjs";
import { e2eBackend } from "./support/local-backend.mjs";
import { shown, signIn, waitFor } from "./support/page.mjs";
import { inputAfterLabel, textareaAfterLabel } from "./support/selectors.mjs";
import { appRuns } from "./support/story.mjs";

const test = inOrder(nodeTest);

const backend = e2eBackend("e2e-patients");
const PASSWORD = "correct horse 9";
const NOTE = "Left knee: avoid deep squats";
const PATIENT = "Walter Walk-in";

/** A session on a run of its own, signed in, on the patients screen. */
async function openPatients(apps, email) {
  const run = await apps.open();
  await signIn(run.browser, email, PASSWORD);
  await (await shown(run.browser, 'a[href="/patients"]')).click();
  await shown(run.browser, "h1=Patients");
  return run;
}

/** Opens the patient's dialog and answers it. */
async function patientDialog(browser) {
  await (await shown(browser, `//td[contains(., "${PATIENT}")]`)).click();
  return shown(browser, '[role="dialog"]');
}

/** A change made on the server only reaches the mirror with a sync cycle, and a fresh page runs one at once. */
async function reopen(browser) {
  await browser.keys("Escape");
  await browser.refresh();
  await shown(browser, "h1=Patients", 60000);
  return patientDialog(browser);
}

describe("private patient notes", { timeout: 600000 }, () => {
  const stamp = Date.now();
  const emails = { owner: `olga-${stamp}@example.test`, author: `pia-${stamp}@example.test`, colleague: `cai-${stamp}@example.test` };
  const users = {};
  const apps = appRuns(backend);
  let gymId;
  let run;

  before(async () => {
    await backend.start();
    users.owner = await backend.signUp(emails.owner, PASSWORD, "Olga Owner");
    users.author = await backend.signUp(emails.author, PASSWORD, "Pia Practitioner");
    users.colleague = await backend.signUp(emails.colleague, PASSWORD, "Cai Colleague");
    gymId = await backend.createGym(users.owner, "Harbour Health");
    for (const who of ["author", "colleague"]) backend.addMembership(gymId, users[who].id, "practitioner");
    backend.sql(`insert into public.gym_services (id, gym_id, name, kind, duration_min, price, currency, capacity)
                 values ('${randomUUID()}', '${gymId}', 'Physio', 'individual', 60, 40, 'EUR', 1)`);
  });

  test("a practitioner registers an external patient and writes a private note", async () => {
    run = await openPatients(apps, emails.author);
    const { browser } = run;
    await (await shown(browser, '//header//button[normalize-space(.)="New patient"]')).click();
    const form = await shown(browser, '[role="dialog"]');
    await (await form.$(inputAfterLabel("Full name"))).setValue(PATIENT);
    await (await form.$(inputAfterLabel("Phone"))).setValue("555 0199");
    await (await form.$("button=Save")).click();

    const dialog = await shown(browser, `//*[@role="dialog"][.//*[contains(., "${PATIENT}")]][.//h3[.="Notes"]]`);
    await (await dialog.$(textareaAfterLabel("New note"))).setValue(NOTE);
    await (await dialog.$("button=Add note")).click();
    await shown(dialog, `//p[.="${NOTE}"]`);

    const patientId = await waitFor(
      () => backend.sql(`select id from public.gym_service_patients where gym_id = '${gymId}' and full_name = '${PATIENT}'`),
      "the patient on the server",
    );
    await waitFor(
      () => backend.sql(`select count(*) from public.gym_service_patient_notes where patient_id = '${patientId}'`) === "1",
      "the note on the server",
    );
    // Both practitioners see the patient in their agenda; the booking itself is the agenda's own work.
    const serviceId = backend.sql(`select id from public.gym_services where gym_id = '${gymId}'`);
    for (const [who, hours] of [["author", 24], ["colleague", 48]]) {
      const appointment = randomUUID();
      backend.sql(`insert into public.gym_service_appointments (id, gym_id, service_id, practitioner_id, starts_at, ends_at, capacity, price, currency, created_by)
                   values ('${appointment}', '${gymId}', '${serviceId}', '${users[who].id}', now() + interval '${hours} hours',
                           now() + interval '${hours + 1} hours', 1, 40, 'EUR', '${users.owner.id}');
                   insert into public.gym_service_attendees (id, gym_id, appointment_id, patient_id, status, booked_by)
                   values ('${randomUUID()}', '${gymId}', '${appointment}', '${patientId}', 'booked', '${users.owner.id}')`);
    }
    await apps.close(run);
  });

  test("a colleague reads the note only while the patient's consent is recorded", async () => {
    run = await openPatients(apps, emails.colleague);
    const { browser } = run;
    let dialog = await patientDialog(browser);
    await shown(dialog, '//p[.="No notes yet."]');
    const patientId = backend.sql(`select id from public.gym_service_patients where full_name = '${PATIENT}'`);

    backend.sql(`insert into public.gym_service_patient_consents (gym_id, patient_id, recorded_by)
                 values ('${gymId}', '${patientId}', '${users.owner.id}')`);
    dialog = await waitFor(async () => {
      const d = await reopen(browser);
      return (await (await d.$(`//p[.="${NOTE}"]`)).isExisting()) ? d : null;
    }, "the shared note", 120000);
    await shown(dialog, '//*[contains(., "By Pia Practitioner")]');

    backend.sql(`update public.gym_service_patient_consents set revoked_at = now() where patient_id = '${patientId}'`);
    await waitFor(async () => {
      const d = await reopen(browser);
      return !(await (await d.$(`//p[.="${NOTE}"]`)).isExisting());
    }, "the note gone after revocation", 120000);
    assert.equal(backend.sql(`select count(*) from public.gym_service_patient_notes where patient_id = '${patientId}'`), "1");
  });
});
