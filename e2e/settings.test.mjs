// Settings in the real program against the local backend: the layout in three languages, dark mode across a
// restart, a profile picture, the gym's currency, a switched-off notification type, the hand-over of the gym
// and the deletion of an account that owns no gym.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { before, describe, test as nodeTest } from "node:test";

import { localOwner } from "./support/app-session.mjs";
import { inOrder } from "./support/in-order.mjs";
import { e2eBackend } from "./support/local-backend.mjs";
import { goTo, shown, signIn, waitFor } from "./support/page.mjs";
import { inputAfterLabel, selectAfterLabel } from "./support/selectors.mjs";
import { appRuns } from "./support/story.mjs";

const test = inOrder(nodeTest);

const backend = e2eBackend("e2e-settings");
const PASSWORD = "correct horse 9";
const GYM_NAME = "Iron Yard";
// A 1 × 1 PNG.
const TINY_PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);

const section = (id) => `[data-settings-section="${id}"]`;

async function logOut(browser) {
  await (await shown(browser, "button=Log Out")).click();
  await shown(browser, 'input[type="email"]');
}

async function openSettings(browser, title = "Settings") {
  await goTo(browser, "/settings");
  await shown(browser, `h1=${title}`);
}

describe("settings", { timeout: 600000 }, () => {
  const apps = appRuns(backend);
  let run;
  let browser;
  const stamp = Date.now();
  let owner;
  let admin;
  let leaver;
  let gymId;

  before(async () => {
    await backend.start();

    owner = await backend.signUp(`olga-${stamp}@example.test`, PASSWORD, "Olga Owner");
    admin = await backend.signUp(`bea-${stamp}@example.test`, PASSWORD, "Bea Admin");
    leaver = await backend.signUp(`lia-${stamp}@example.test`, PASSWORD, "Lia Leaving");
    gymId = await backend.createGym(owner, GYM_NAME);
    // Inviting is another screen's work: the staff are already active.
    backend.sql(
      `insert into public.gym_memberships (gym_id, profile_id, role, status) values ` +
        `('${gymId}', '${admin.id}', 'admin', 'active'), ('${gymId}', '${leaver.id}', 'practitioner', 'active')`,
    );
    run = await apps.open();
    ({ browser } = run);
    await signIn(browser, owner.email, PASSWORD);
  });

  test("switching to Spanish and then Italian translates the sidebar, the settings and a dialog", async () => {
    const languages = [
      { button: "Español", title: "Ajustes", nav: "Ajustes", logout: "Cerrar sesión", dialog: "Moneda del gimnasio", cancel: "Cancelar" },
      { button: "Italiano", title: "Impostazioni", nav: "Impostazioni", logout: "Esci", dialog: "Valuta della palestra", cancel: "Annulla" },
    ];
    await openSettings(browser);
    for (const language of languages) {
      await (await shown(await shown(browser, section("language")), `button=${language.button}`)).click();
      await shown(browser, `h1=${language.title}`);
      await shown(browser, `//a[@href="/settings"][contains(normalize-space(.), "${language.nav}")]`);
      await shown(browser, `button=${language.logout}`);
      await (await shown(browser, `//*[@data-settings-section="product"]//button[contains(., "EUR")]`)).click();
      const dialog = await shown(browser, `//*[@role="dialog"][.//*[normalize-space(.)="${language.dialog}"]]`);
      await (await dialog.$(`button=${language.cancel}`)).click();
      await dialog.waitForExist({ reverse: true, timeout: 5000 });
    }
    await (await shown(await shown(browser, section("language")), "button=English")).click();
    await shown(browser, "h1=Settings");
  });

  test("the chosen theme, dark mode included, is kept after a restart", async () => {
    const isDark = () => browser.execute(() => document.documentElement.classList.contains("dark"));
    const themeRadio = (label) => `//button[@role="radio"][normalize-space(.)="${label}"]`;
    // Dark is also the first start's theme, so light goes first to show that the choice itself is kept.
    for (const [label, dark] of [["Light", false], ["Dark", true]]) {
      await openSettings(browser);
      await (await shown(browser, themeRadio(label))).click();
      await waitFor(async () => (await isDark()) === dark, `the ${label} theme`);
      browser = await run.restart();
      await shown(browser, "button=Log Out");
      assert.equal(await isDark(), dark);
      await openSettings(browser);
      assert.equal(await (await shown(browser, themeRadio(label))).getAttribute("aria-checked"), "true");
    }
  });

  test("a chosen picture is uploaded and shown", async () => {
    const picture = path.join(run.folders.XDG_CACHE_HOME, "me.png");
    writeFileSync(picture, TINY_PNG);
    await openSettings(browser);
    // WebDriver hands the file to the chooser's input, as picking it in the system file chooser would. The input sits
    // hidden behind its button, and WebDriver only types into a displayed element, so it is shown for the hand-over.
    const chooser = await browser.$(`${section("profile")} input[type="file"]`);
    await browser.execute((input) => input.classList.remove("hidden"), chooser);
    await chooser.addValue(picture);
    const address = await waitFor(
      () => backend.sql(`select avatar_url from public.profiles where id = '${owner.id}' and avatar_url is not null`),
      "the picture's address on the profile",
    );
    assert.match(address, new RegExp(`/storage/v1/object/public/avatars/${owner.id}/avatar\\.png\\?v=\\d+$`));
    await shown(browser, `${section("profile")} img[src="${address}"]`);
    const served = await fetch(address);
    assert.equal(served.status, 200);
    assert.deepEqual(Buffer.from(await served.arrayBuffer()), TINY_PNG);
  });

  test("the gym's currency changes through the confirmation", async () => {
    await openSettings(browser);
    await (await shown(browser, 'button[aria-label="Change currency, currently EUR"]')).click();
    const picking = await shown(browser, '//*[@role="dialog"][.//*[normalize-space(.)="Gym currency"]]');
    await (await picking.$('input[type="search"]')).setValue("USD");
    await (await shown(picking, './/button[@role="option"][contains(., "USD")]')).click();
    const confirming = await shown(browser, '//*[@role="dialog"][.//*[normalize-space(.)="Change the currency to USD?"]]');
    await (await confirming.$("button=Change currency")).click();
    await confirming.waitForExist({ reverse: true, timeout: 10000 });
    await waitFor(() => backend.sql(`select currency from public.gyms where id = '${gymId}'`) === "USD", "the currency on the server");
  });

  test("a notification type switched off is not raised by the server", async () => {
    const joinRequest = async (label) => {
      const someone = await backend.signUp(`${label}-${stamp}@example.test`, PASSWORD, label);
      backend.sql(`insert into public.gym_memberships (gym_id, profile_id, role, status) values ('${gymId}', '${someone.id}', 'client', 'pending')`);
    };
    const raised = () => backend.sql(`select count(*) from public.notifications where profile_id = '${owner.id}' and type = 'membership_request'`);
    await joinRequest("first");
    assert.equal(raised(), "1");

    await openSettings(browser);
    const toggle = await shown(browser, `//button[@role="switch"][@aria-labelledby=//p[normalize-space(.)="New membership requests"]/@id]`);
    assert.equal(await toggle.getAttribute("aria-checked"), "true");
    await toggle.click();
    await shown(browser, '//*[@data-settings-section="notifications"]//p[normalize-space(.)="Preferences saved."]');
    await waitFor(
      () => backend.sql(`select notification_prefs ->> 'membership_request' from public.profiles where id = '${owner.id}'`) === "false",
      "the preference on the server",
    );
    await joinRequest("second");
    assert.equal(raised(), "1");
  });

  test("the owner hands the gym to the admin", async () => {
    await openSettings(browser);
    const transfer = await shown(browser, section("transfer"));
    await (await transfer.$(selectAfterLabel("New owner"))).selectByVisibleText("Bea Admin");
    await (await transfer.$(inputAfterLabel("Type the gym name to confirm"))).setValue(GYM_NAME);
    await (await transfer.$("button*=transfer this gym")).click();
    await waitFor(
      () => backend.sql(`select role from public.gym_memberships where gym_id = '${gymId}' and profile_id = '${admin.id}'`) === "owner",
      "the admin as the new owner",
    );
    // The former owner keeps no staff role in the gym they handed over.
    assert.equal(backend.sql(`select count(*) from public.gym_memberships where gym_id = '${gymId}' and profile_id = '${owner.id}'`), "0");
    await logOut(browser);
  });

  test("an account that owns no gym is deleted and the app returns to the sign-in screen with its data gone", async () => {
    await signIn(browser, leaver.email, PASSWORD);
    await openSettings(browser);
    const danger = await shown(browser, section("danger"));
    await (await danger.$(inputAfterLabel("Type DELETE to confirm"))).setValue("delete");
    await (await danger.$("button*=delete my account")).click();
    await shown(browser, 'input[type="email"]');
    await waitFor(async () => (await localOwner(browser)) === null, "the local data to be wiped");
    assert.equal(backend.sql(`select count(*) from auth.users where id = '${leaver.id}'`), "0");
    assert.equal(backend.sql(`select count(*) from public.gym_memberships where profile_id = '${leaver.id}'`), "0");
  });
});
