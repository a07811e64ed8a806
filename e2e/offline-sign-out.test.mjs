// A dues payment registered while the server is down, in the real program: after a restart still without the
// server the profile cannot load, and that screen says a change waits here, asks before a sign-out would drop
// the queued payment, and once the server is back it goes on by itself and the payment reaches the server.
import assert from "node:assert/strict";
import { after, before, describe, test as nodeTest } from "node:test";

import { invokeFromPage, userFolders } from "./support/app-session.mjs";
import { startDesktopBus } from "./support/desktop-session.mjs";
import { inOrder } from "./support/in-order.mjs";
import { e2eBackend } from "./support/local-backend.mjs";
import { goTo, logIn, shown, waitFor } from "./support/page.mjs";
import { dialogTitled, inputAfterLabelStarting } from "./support/selectors.mjs";
import { appRuns } from "./support/story.mjs";

const test = inOrder(nodeTest);

const backend = e2eBackend("e2e-offline-sign-out");
const PASSWORD = "correct horse 21";
const cardTitled = (title) => `//*[@data-card-section="header"][.//h2[normalize-space(.)="${title}"]]/..`;

async function queuedCalls(browser) {
  const rows = await invokeFromPage(browser, "plugin:sql|select", {
    db: "sqlite:trelnock-gym.db",
    query: "SELECT fn FROM sync_rpc_queue WHERE status = 'pending'",
    values: [],
  });
  if (!rows.ok) throw new Error(`the local queue could not be read: ${rows.message}`);
  return rows.value.map((row) => row.fn);
}

// The gateway just stopped may still hold the port for a moment.
async function resumeBackend() {
  for (let attempt = 1; ; attempt++) {
    try {
      return backend.resume();
    } catch (error) {
      if (attempt >= 5) throw error;
      await new Promise((r) => setTimeout(r, 2000));
    }
  }
}

describe("an offline payment and the sign-out offered before the profile loads", { timeout: 600000 }, () => {
  const apps = appRuns(backend);
  let run;
  let browser;
  let desktop;
  const stamp = Date.now();
  const ownerEmail = `olga-${stamp}@example.test`;
  let member;

  before(async () => {
    await backend.start();
    const owner = await backend.signUp(ownerEmail, PASSWORD, "Olga Owner");
    member = await backend.signUp(`lucia-${stamp}@example.test`, PASSWORD, "Lucía Fernández");
    const gymId = await backend.createGym(owner);
    backend.addMembership(gymId, member.id);
    // The session is kept in the desktop keyring, so it outlives the restart.
    const folders = userFolders();
    desktop = await startDesktopBus(folders);
    run = await apps.open(folders);
    ({ browser } = run);
    await logIn(browser, ownerEmail, PASSWORD);
    await shown(browser, 'a[href="/clients"]', 60000);
  });

  // The app closes before its bus goes.
  after(() => desktop?.stop());

  test("a payment registered with the server down waits in the local queue only", async () => {
    await goTo(browser, `/clients/${member.id}`);
    await shown(browser, "h1=Lucía Fernández", 60000);
    // A plan set up online takes its first payment; the second one is registered with the server down.
    await (await shown(browser, `${cardTitled("Membership dues")}//button[normalize-space(.)="Set up dues"]`, 60000)).click();
    const plan = await shown(browser, dialogTitled("Set up dues"));
    await (await plan.$(inputAfterLabelStarting("Amount"))).setValue("15");
    await (await plan.$("button=Save")).click();
    await plan.waitForExist({ reverse: true, timeout: 10000 });
    await shown(browser, "//*[normalize-space(.)='Payment of €15.00 registered']");
    await waitFor(
      () => backend.sql(`select count(*) from public.gym_finances where client_id = '${member.id}'`) === "1",
      "the first payment on the server",
      90000,
    );
    const register = `${cardTitled("Membership dues")}//button[normalize-space(.)="Register payment"]`;
    await shown(browser, register, 120000);
    backend.stop();
    await (await shown(browser, register)).click();
    const payment = await shown(browser, dialogTitled("Register a payment"));
    await (await payment.$(".//button[normalize-space(.)='Register payment']")).click();
    await payment.waitForExist({ reverse: true, timeout: 10000 });
    assert.deepEqual(await queuedCalls(browser), ["register_dues_payment"]);
  });

  test("after a restart without the server, the screen says what waits and offers Retry first", async () => {
    browser = await run.restart();
    await shown(browser, "//p[contains(., \"couldn't reach the server to load your profile\")]", 60000);
    // Counted when the screen opens and again after each retry (every 20 seconds).
    await shown(browser, "//p[normalize-space(.)='1 change made on this device is waiting to be sent.']", 45000).catch(async (error) => {
      const rows = await invokeFromPage(browser, "plugin:sql|select", {
        db: "sqlite:trelnock-gym.db",
        query: "SELECT fn, status FROM sync_rpc_queue",
        values: [],
      });
      const body = await (await browser.$("body")).getText();
      throw new Error(`${error.message}; the queue holds ${JSON.stringify(rows)}; the page reads ${JSON.stringify(body)}`);
    });
    const buttons = await browser.$$("main button, #root button");
    const labels = [];
    for (const button of buttons) labels.push((await button.getText()).trim());
    assert.deepEqual(labels.filter(Boolean).slice(0, 2), ["Retry", "Sign out"]);
  });

  test("Sign out asks first, and Cancel keeps the queued payment", async () => {
    await (await shown(browser, "button=Sign out")).click();
    const confirm = await shown(browser, dialogTitled("Unsynced changes"));
    await shown(confirm, ".//*[normalize-space(.)='1 change has not reached the server yet. Signing out discards it.']");
    await (await confirm.$("button=Cancel")).click();
    await confirm.waitForExist({ reverse: true, timeout: 10000 });
    assert.deepEqual(await queuedCalls(browser), ["register_dues_payment"]);
  });

  test("with the server back the screen goes on by itself and the payment reaches the server", async () => {
    await resumeBackend();
    await shown(browser, 'a[href="/clients"]', 120000);
    await waitFor(
      () => backend.sql(`select count(*) from public.gym_finances where client_id = '${member.id}'`) === "2",
      "the second payment on the server",
      120000,
    );
  });
});
