// Members and money in the real program against the local backend: the owner sets up dues with a first payment,
// registers a second payment, sees the member up to date and both entries in Finances with the exact balance, and
// exports the members and finances CSVs through the save dialog, reading the files back.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test as nodeTest } from "node:test";

import { userFolders } from "./support/app-session.mjs";
import { dayKeyInZone } from "./support/days.mjs";
import { startDesktopBus } from "./support/desktop-session.mjs";
import { inOrder } from "./support/in-order.mjs";
import { e2eBackend } from "./support/local-backend.mjs";
import { goTo, logIn, shown, waitFor, waitForItems } from "./support/page.mjs";
import { dialogTitled, inputAfterLabelStarting, rowWith } from "./support/selectors.mjs";
import { appRuns } from "./support/story.mjs";

const test = inOrder(nodeTest);

const backend = e2eBackend("e2e-money");
const PASSWORD = "correct horse 16";

const cardTitled = (title) => `//*[@data-card-section="header"][.//h2[normalize-space(.)="${title}"]]/..`;

/** Answers the next save dialog with `file`, clicks the export button and returns the written file's text. */
async function exportThroughDialog(browser, desktop, file) {
  desktop.answerSave(file);
  await (await shown(browser, "button=Export CSV")).click();
  await shown(browser, "//*[normalize-space(.)='File saved.']");
  await waitFor(() => existsSync(file), `${file} to be written`);
  return readFileSync(file, "utf8");
}

describe("members and money", { timeout: 900000 }, () => {
  const apps = appRuns(backend);
  let folders;
  let desktop;
  let browser;
  const stamp = Date.now();
  const ownerEmail = `olga-${stamp}@example.test`;
  let member;
  let gymId;
  let today;

  before(async () => {
    await backend.start();

    const owner = await backend.signUp(ownerEmail, PASSWORD, "Olga Owner");
    member = await backend.signUp(`lucia-${stamp}@example.test`, PASSWORD, "Lucía Fernández");
    gymId = await backend.createGym(owner);
    backend.addMembership(gymId, member.id);
    today = dayKeyInZone(backend.sql(`select timezone from public.gyms where id = '${gymId}'`));

    folders = userFolders();
    desktop = await startDesktopBus(folders);
  });

  // The app closes before its bus goes.
  after(() => desktop?.stop());

  test("a plan with its first payment and a second payment leave the member up to date", async () => {
    ({ browser } = await apps.open(folders));
    await logIn(browser, ownerEmail, PASSWORD);
    await shown(browser, 'a[href="/clients"]', 60000);
    await goTo(browser, `/clients/${member.id}`);
    await shown(browser, "h1=Lucía Fernández", 60000);

    await (await shown(browser, `${cardTitled("Membership dues")}//button[normalize-space(.)="Set up dues"]`)).click();
    const plan = await shown(browser, dialogTitled("Set up dues"));
    await (await plan.$(inputAfterLabelStarting("Amount"))).setValue("45,50");
    await (await plan.$("button=Save")).click();
    await plan.waitForExist({ reverse: true, timeout: 10000 });
    await shown(browser, "//*[normalize-space(.)='Payment of €45.50 registered']");

    await (await shown(browser, `${cardTitled("Membership dues")}//button[normalize-space(.)="Register payment"]`)).click();
    const payment = await shown(browser, dialogTitled("Register a payment"));
    await (await payment.$(".//button[normalize-space(.)='Register payment']")).click();
    await payment.waitForExist({ reverse: true, timeout: 10000 });

    // The server's amounts carry no fixed scale: the sum is compared to the cent.
    await waitFor(
      () =>
        backend.sql(`select count(*) || ' ' || sum(amount)::numeric(14, 2) from public.gym_finances where gym_id = '${gymId}' and client_id = '${member.id}'`) === "2 91.00",
      "both payments on the server",
      90000,
    );
    assert.notEqual(backend.sql(`select paid_through from public.gym_member_billing where profile_id = '${member.id}'`), "");

    await goTo(browser, "/clients");
    await shown(browser, `${rowWith("Lucía Fernández")}//*[normalize-space(.)="Up to date"]`, 60000);
  });

  test("Finances lists both entries with the exact balance", async () => {
    await goTo(browser, "/finances");
    await waitForItems(browser, "//tbody", 2, "the two entries in Finances");
    const balance = await shown(browser, '[data-testid="summary-Balance"]');
    assert.equal(await balance.getText(), "+€91.00");
  });

  test("both CSVs are written through the save dialog with plain amounts, the gym's dates and a byte-order mark", async () => {
    const finances = await exportThroughDialog(browser, desktop, path.join(folders.base, "finances.csv"));
    assert.ok(finances.startsWith("\uFEFFDate,Type,Category,Description,Member,Amount,Currency,Source\r\n"));
    const entries = finances.trimEnd().split("\r\n").slice(1);
    assert.equal(entries.length, 2);
    for (const line of entries) {
      assert.ok(line.startsWith(`${today},`), line);
      assert.ok(line.includes(",Lucía Fernández,45.5,EUR,"), line);
    }

    await goTo(browser, "/clients");
    const members = await exportThroughDialog(browser, desktop, path.join(folders.base, "members.csv"));
    assert.ok(members.startsWith("\uFEFFName,Email,Phone,Status,Dues amount,Currency,Billing period,Paid through,Joined\r\n"));
    const [row] = members.trimEnd().split("\r\n").slice(1);
    assert.match(row, new RegExp(`^Lucía Fernández,lucia-${stamp}@example\\.test,,Up to date,45\\.5,EUR,Every month,\\d{4}-\\d{2}-\\d{2},${today}$`));
  });
});
