// Staff and invitations in the real program against the local backend: the owner invites a second account as
// an admin by e-mail, copies the link and cancels another invitation; the second account accepts and appears
// in the roster; a join code is made, copied to the system clipboard and used, and its member shows as pending.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { before, describe, test as nodeTest } from "node:test";

import { root } from "./support/app-session.mjs";
import { inOrder } from "./support/in-order.mjs";
import { e2eBackend } from "./support/local-backend.mjs";
import { goTo, logIn, reloadUntilShown, shown, waitFor } from "./support/page.mjs";
import { dialogTitled, rowWith, selectAfterLabel } from "./support/selectors.mjs";
import { appRuns } from "./support/story.mjs";

const test = inOrder(nodeTest);

const backend = e2eBackend("e2e-staff");
const PASSWORD = "correct horse 9";

/** What another desktop program would paste now. */
function systemClipboard() {
  return execFileSync("/usr/bin/python3", [path.join(root, "e2e", "support", "read-clipboard.py")], { encoding: "utf8", timeout: 10000 });
}

const pendingLine = (email) => `//*[@data-testid="pending-invite"][.//*[normalize-space(.)="${email}"]]`;

/** Leaves and re-enters a screen, so it reads the mirror again, until `selector` shows. */
async function reopenUntilShown(browser, pathname, selector, what, timeout = 120000) {
  await waitFor(async () => {
    await goTo(browser, "/dashboard");
    await goTo(browser, pathname);
    const element = await browser.$(selector);
    return (await element.waitForDisplayed({ timeout: 3000 }).catch(() => false)) !== false;
  }, what, timeout);
}

async function inviteByEmail(browser, email, role) {
  await (await shown(browser, "button=Add staff")).click();
  const dialog = await shown(browser, dialogTitled("Invite a staff member"));
  await (await dialog.$('input[type="email"]')).setValue(email);
  await (await dialog.$(selectAfterLabel("Role"))).selectByAttribute("value", role);
  await (await dialog.$("button=Send invitation")).click();
  const link = await shown(dialog, '[data-testid="invite-link"]');
  return { dialog, link: (await link.getText()).trim() };
}

describe("staff and invitations", { timeout: 900000 }, () => {
  const apps = appRuns(backend);
  let browser;
  const stamp = Date.now();
  const ownerEmail = `olga-${stamp}@example.test`;
  const samEmail = `sam-${stamp}@example.test`;
  const ottoEmail = `otto-${stamp}@example.test`;
  let sam;
  let mia;
  let gymId;
  let joinCode;

  before(async () => {
    await backend.start();

    const owner = await backend.signUp(ownerEmail, PASSWORD, "Olga Owner");
    sam = await backend.signUp(samEmail, PASSWORD, "Sam Staff");
    mia = await backend.signUp(`mia-${stamp}@example.test`, PASSWORD, "Mia Member");
    gymId = await backend.createGym(owner);
  });

  test("the owner invites an admin by e-mail and copies the link to the system clipboard", async () => {
    ({ browser } = await apps.open());
    await logIn(browser, ownerEmail, PASSWORD);
    await (await shown(browser, 'a[href="/staff"]')).click();
    await shown(browser, "h1=Staff");

    const { dialog, link } = await inviteByEmail(browser, samEmail, "admin");
    const token = backend.sql(`select token from public.gym_invites where gym_id = '${gymId}' and email = '${samEmail}' and role = 'admin'`);
    assert.ok(token, "the invitation exists on the server");
    assert.match(link, new RegExp(`/invite/${token}$`));
    await (await dialog.$("button=Copy link")).click();
    await shown(dialog, "button=Copied");
    assert.equal(systemClipboard(), link);
    await browser.keys("Escape");
    await dialog.waitForExist({ reverse: true, timeout: 5000 });
    await shown(browser, pendingLine(samEmail));
  });

  test("the owner cancels another invitation and it is gone for good", async () => {
    const { dialog } = await inviteByEmail(browser, ottoEmail, "practitioner");
    await browser.keys("Escape");
    await dialog.waitForExist({ reverse: true, timeout: 5000 });
    const line = await shown(browser, pendingLine(ottoEmail));
    await (await line.$("button=Cancel invite")).click();
    const confirm = await shown(browser, dialogTitled("Cancel this invitation?"));
    await (await confirm.$("button=Cancel invite")).click();
    await confirm.waitForExist({ reverse: true, timeout: 10000 });
    await (await browser.$(pendingLine(ottoEmail))).waitForExist({ reverse: true, timeout: 10000 });
    assert.equal(backend.sql(`select count(*) from public.gym_invites where email = '${ottoEmail}'`), "0");

    await browser.refresh();
    await shown(browser, "h1=Staff", 60000);
    await shown(browser, pendingLine(samEmail));
    assert.equal(await (await browser.$(pendingLine(ottoEmail))).isExisting(), false);
  });

  test("the invited account accepts and appears in the roster with its role", async () => {
    // Following the link is the website's part: it leaves a pending staff membership for the invited account,
    // which an account that existed when it was invited already holds from the invitation.
    backend.sql(
      `insert into public.gym_memberships (gym_id, profile_id, role, status) select '${gymId}', '${sam.id}', 'admin', 'pending' ` +
        `where not exists (select 1 from public.gym_memberships where gym_id = '${gymId}' and profile_id = '${sam.id}' and role = 'admin'); ` +
        `update public.gym_invites set accepted_at = now() where gym_id = '${gymId}' and email = '${samEmail}'`,
    );
    await (await shown(browser, "button=Log Out")).click();
    await logIn(browser, samEmail, PASSWORD);
    await shown(browser, "h1=You have been invited", 60000);
    await (await shown(browser, "button=Accept invitation")).click();
    await shown(browser, 'a[href="/staff"]', 60000);
    assert.equal(backend.sql(`select status from public.gym_memberships where gym_id = '${gymId}' and profile_id = '${sam.id}' and role = 'admin'`), "active");

    await reopenUntilShown(
      browser,
      "/staff",
      `${rowWith("Sam Staff")}//*[normalize-space(.)="Admin"]`,
      "Sam in the roster as an admin",
    );
    await shown(browser, `${rowWith("Olga Owner")}//*[normalize-space(.)="Gym owner"]`);
  });

  test("a join code is made, copied, and the member who used it shows as pending", async () => {
    await goTo(browser, "/clients");
    await shown(browser, "h1=Clients");
    await (await shown(browser, "button=Invite client")).click();
    const dialog = await shown(browser, dialogTitled("Invite a client"));
    await (await dialog.$('//button[@role="tab"][normalize-space(.)="Shared code"]')).click();
    await (await shown(dialog, "button=Generate code")).click();
    joinCode = (await (await shown(dialog, '[data-testid="join-code"]')).getText()).trim();
    assert.match(joinCode, /^[A-HJ-NP-Z2-9]{6}$/);
    await (await dialog.$("button=Copy code")).click();
    await shown(dialog, "button=Copied!");
    assert.equal(systemClipboard(), joinCode);
    await waitFor(
      () => backend.sql(`select count(*) from public.gym_invite_codes where gym_id = '${gymId}' and code = '${joinCode}'`) === "1",
      "the code on the server",
    );
    await (await dialog.$("button=Done")).click();
    await dialog.waitForExist({ reverse: true, timeout: 5000 });

    // Redeeming the code happens in the members' own app: it leaves a join request and counts the use.
    backend.sql(
      `insert into public.gym_memberships (gym_id, profile_id, role, status) values ('${gymId}', '${mia.id}', 'client', 'pending'); ` +
        `update public.gym_invite_codes set current_uses = current_uses + 1 where code = '${joinCode}'`,
    );
    await reloadUntilShown(
      browser,
      "/clients",
      `${rowWith("Mia Member")}//button[normalize-space(.)="Approve"]`,
      "Mia's join request on the members screen",
      { layout: 'a[href="/staff"]' },
    );
  });
});
