// The agenda in the real program, against the local backend: a practitioner books into a free slot, sees a booking
// outside their hours come back as a notice, races the owner for a slot, marks attendance against a pack and
// registers a payment that the owner then finds once in Finances.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { before, describe, test as nodeTest } from "node:test";

import { inOrder } from "./support/in-order.mjs";
import { e2eBackend } from "./support/local-backend.mjs";
import { logIn, setInputValue, shown, waitFor, waitForItems } from "./support/page.mjs";
import { inputAfterLabel } from "./support/selectors.mjs";
import { appRuns } from "./support/story.mjs";

const test = inOrder(nodeTest);

const backend = e2eBackend("e2e-agenda");
const PASSWORD = "correct horse 9";
const PATIENT = "Walter Walk-in";
const DAY_MS = 86_400_000;
const tomorrow = new Date(Date.now() + DAY_MS);
const TOMORROW = tomorrow.toISOString().slice(0, 10);
const WEEKDAY = tomorrow.getUTCDay();

const scheduledAt = (gymId, time) =>
  backend.sql(`select count(*) from public.gym_service_appointments
               where gym_id = '${gymId}' and status <> 'cancelled' and starts_at = '${TOMORROW}T${time}:00Z'`);

describe("agenda bookings", { timeout: 600000 }, () => {
  const stamp = Date.now();
  const emails = { owner: `olga-${stamp}@example.test`, practitioner: `pia-${stamp}@example.test` };
  const users = {};
  let gymId;
  let serviceId;
  const apps = appRuns(backend);
  let run;
  let browser;

  /** Opens the booking dialog on tomorrow and answers it. */
  async function bookingDialog() {
    await (await shown(browser, '//header//button[normalize-space(.)="New appointment"]')).click();
    const dialog = await shown(browser, '[role="dialog"]');
    await setInputValue(browser, await shown(dialog, inputAfterLabel("Date")), TOMORROW);
    return dialog;
  }

  /** Books and waits for the dialog to be gone, so the next click does not land on its fading backdrop. */
  async function book(dialog) {
    await (await dialog.$("button=Book")).click();
    await (await browser.$('[role="dialog"]')).waitForExist({ reverse: true, timeout: 10000 });
  }

  /**
   * Opens tomorrow's 09:00 appointment until `ready` accepts its dialog. A change made on the server
   * only reaches the mirror with a sync cycle, and a fresh page runs one at once, so each retry reloads.
   */
  async function appointmentDialogOnceSynced(ready, what) {
    let first = true;
    return waitFor(async () => {
      if (!first) {
        await browser.keys("Escape");
        await browser.refresh();
        await shown(browser, "h1=Agenda", 60000);
        await (await shown(browser, 'button[aria-label="Next"]')).click();
      }
      first = false;
      await (await shown(browser, `//button[contains(., "${PATIENT}")][contains(., "09:00")]`, 60000)).click();
      const dialog = await shown(browser, '[role="dialog"]');
      return (await ready(dialog)) ? dialog : null;
    }, what, 120000);
  }

  async function choosePatient(dialog) {
    await (await shown(dialog, `.//button[contains(., "${PATIENT}")]`)).click();
  }

  before(async () => {
    await backend.start();
    users.owner = await backend.signUp(emails.owner, PASSWORD, "Olga Owner");
    users.practitioner = await backend.signUp(emails.practitioner, PASSWORD, "Pia Practitioner");
    gymId = await backend.createGym(users.owner, "Harbour Health");
    serviceId = randomUUID();
    const pia = users.practitioner.id;
    backend.sql(`update public.gyms set timezone = 'UTC' where id = '${gymId}';
                 insert into public.gym_memberships (gym_id, profile_id, role, status) values ('${gymId}', '${pia}', 'practitioner', 'active');
                 insert into public.gym_services (id, gym_id, name, kind, duration_min, price, currency, capacity)
                   values ('${serviceId}', '${gymId}', 'Physio', 'individual', 60, 40, 'EUR', 1);
                 insert into public.gym_service_practitioners (gym_id, service_id, practitioner_id) values ('${gymId}', '${serviceId}', '${pia}');
                 insert into public.gym_practitioner_availability (gym_id, practitioner_id, weekday, start_time, end_time)
                   values ('${gymId}', '${pia}', ${WEEKDAY}, '09:00', '12:00');
                 insert into public.gym_service_patients (gym_id, full_name, phone, created_by) values ('${gymId}', '${PATIENT}', '555 0199', '${pia}');`);
    run = await apps.open();
    ({ browser } = run);
    await logIn(browser, emails.practitioner, PASSWORD);
    await shown(browser, "h1=Agenda");
  });

  test("a practitioner books a patient into a free slot of their hours", async () => {
    const dialog = await bookingDialog();
    await (await shown(dialog, './/button[normalize-space(.)="09:00"]')).click();
    await choosePatient(dialog);
    await book(dialog);
    await waitFor(() => scheduledAt(gymId, "09:00") === "1", "the booking on the server", 60000);
  });

  test("a booking outside the practitioner's hours comes back as a notice", async () => {
    const dialog = await bookingDialog();
    await setInputValue(browser, await dialog.$(inputAfterLabel("Other time")), "15:00");
    await choosePatient(dialog);
    await book(dialog);
    await shown(browser, '//*[@role="alert"][contains(., "A booking was not saved.")][contains(., "outside the practitioner")]', 60000);
    assert.equal(scheduledAt(gymId, "15:00"), "0");
  });

  test("two staff booking the same slot leave exactly one appointment", async () => {
    const dialog = await bookingDialog();
    await (await shown(dialog, './/button[normalize-space(.)="10:00"]')).click();
    await choosePatient(dialog);
    const owners = backend
      .rest("/rest/v1/rpc/create_service_appointment", {
        token: users.owner.token,
        body: {
          p_appointment_id: randomUUID(),
          p_service_id: serviceId,
          p_practitioner_id: users.practitioner.id,
          p_starts_at: `${TOMORROW}T10:00:00Z`,
          p_patient_id: null,
          p_attendee_id: null,
          p_location: null,
        },
      })
      .then(() => "won", () => "lost");
    await book(dialog);
    const ownerResult = await owners;
    await waitFor(async () => {
      const pending = await browser.execute(() => document.body.innerText.includes("A booking was not saved."));
      return ownerResult === "lost" || pending;
    }, "the race to settle", 60000);
    await waitFor(() => scheduledAt(gymId, "10:00") === "1", "one appointment at 10:00", 60000);
  });

  test("attending a seat uses a session of the patient's pack and undoing gives it back", async () => {
    const patientId = backend.sql(`select id from public.gym_service_patients where full_name = '${PATIENT}'`);
    const packId = randomUUID();
    backend.sql(`insert into public.gym_service_packs (id, gym_id, patient_id, service_id, sessions_total, sessions_used, price, currency, sold_by)
                 values ('${packId}', '${gymId}', '${patientId}', '${serviceId}', 5, 0, 150, 'EUR', '${users.owner.id}')`);
    const used = () => backend.sql(`select sessions_used from public.gym_service_packs where id = '${packId}'`);
    await (await shown(browser, 'button[aria-label="Next"]')).click();
    let dialog = await appointmentDialogOnceSynced(
      async (d) => (await d.$('//*[normalize-space(.)="Uses pack"]')).isExisting(),
      "the pack in the mirror",
    );
    await (await dialog.$("button=Attended")).click();
    await waitFor(() => used() === "1", "a session used", 60000);
    dialog = await shown(browser, '[role="dialog"]');
    await (await shown(dialog, "button=Undo", 60000)).click();
    await waitFor(() => used() === "0", "the session given back", 60000);
    await browser.keys("Escape");
  });

  test("a session payment shows in the owner's finances once", async () => {
    backend.sql(`update public.gyms set practitioners_can_collect_payments = true where id = '${gymId}'`);
    const dialog = await appointmentDialogOnceSynced(
      async (d) => (await d.$("button=Register payment")).isExisting(),
      "the collect flag in the mirror",
    );
    await (await dialog.$("button=Register payment")).click();
    const payment = await shown(browser, '//*[@role="dialog"][.//*[normalize-space(.)="Register payment"]][.//button[normalize-space(.)="Register"]]');
    await (await payment.$("button=Register")).click();
    const entries = () => backend.sql(`select count(*) from public.gym_finances where gym_id = '${gymId}' and source = 'services'`);
    await waitFor(() => entries() === "1", "the income entry on the server", 60000);

    await apps.close(run);
    ({ browser } = await apps.open());
    await logIn(browser, emails.owner, PASSWORD);
    await (await shown(browser, 'a[href="/finances"]')).click();
    // The first pull of a fresh sign-in brings the entry; on a loaded machine it can take a while.
    await shown(browser, '//tr[contains(., "Services")]', 120000);
    await waitForItems(browser, "//tbody", 1, "the one services entry in Finances", { item: './tr[contains(., "Services")]' });
    assert.equal(entries(), "1");
  });
});
