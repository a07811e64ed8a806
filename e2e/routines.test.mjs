// Routines in the real program against the local backend: the owner builds a two-day template with typed
// sets, assigns it to a member from the member's page, sees it on the routine card, and edits it after a reload.
import assert from "node:assert/strict";
import { before, describe, test as nodeTest } from "node:test";

import { invokeFromPage } from "./support/app-session.mjs";
import { inOrder } from "./support/in-order.mjs";
import { e2eBackend } from "./support/local-backend.mjs";
import { goTo, shown, signIn, typeOver, waitFor } from "./support/page.mjs";
import { inputAfterLabel, selectAfterLabel } from "./support/selectors.mjs";
import { appRuns } from "./support/story.mjs";

const test = inOrder(nodeTest);

const backend = e2eBackend("e2e-routines");
const PASSWORD = "correct horse 9";
const MEMBER_NAME = "Mia Member";
const TEMPLATE = "Strength base";

async function nameExercise(browser, name) {
  const field = await shown(browser, inputAfterLabel("Name"));
  await field.setValue(name);
}

describe("routine templates and assignment", { timeout: 600000 }, () => {
  const apps = appRuns(backend);
  let browser;
  const stamp = Date.now();
  const ownerEmail = `olga-${stamp}@example.test`;
  let member;
  let gymId;
  let templateId;

  before(async () => {
    await backend.start();

    const owner = await backend.signUp(ownerEmail, PASSWORD, "Olga Owner");
    member = await backend.signUp(`mia-${stamp}@example.test`, PASSWORD, MEMBER_NAME);
    gymId = await backend.createGym(owner);
    // Joining is another screen's work: the member is already an active member of the gym.
    backend.addMembership(gymId, member.id);
  });

  test("the owner builds a template with two days, exercises and typed sets", async () => {
    ({ browser } = await apps.open());
    await signIn(browser, ownerEmail, PASSWORD);
    await (await shown(browser, 'a[href="/routines"]')).click();
    await shown(browser, "h1=Routines");
    await (await shown(browser, "button=New template")).click();
    await shown(browser, "h1=New routine");

    await (await shown(browser, inputAfterLabel("Routine name"))).setValue(TEMPLATE);
    await nameExercise(browser, "Back squat");
    await (await browser.$('select[aria-label="Set 1 · Type"]')).selectByAttribute("value", "warmup");
    const weight = await browser.$('input[aria-label="Set 2 · Weight"]');
    await weight.setValue("100");
    // Typing re-renders the card, so a type the builder did not take shows here, before the save.
    assert.equal(await (await browser.$('select[aria-label="Set 1 · Type"]')).getValue(), "warmup", "set 1's type after set 2's weight");

    await (await browser.$("button=Add day")).click();
    const dialog = await shown(browser, '[role="dialog"]');
    await (await dialog.$(inputAfterLabel("Day name"))).setValue("Pull");
    await (await dialog.$(selectAfterLabel("Day of the week (optional)"))).selectByAttribute("value", "4");
    await (await dialog.$("button=Save")).click();
    await dialog.waitForExist({ reverse: true, timeout: 5000 });
    await shown(browser, '//button[@role="tab"][normalize-space(.)="Pull · Thursday"]');
    await nameExercise(browser, "Barbell row");
    await (await browser.$('select[aria-label="Set 2 · Type"]')).selectByAttribute("value", "dropset");

    await (await browser.$("button=Save routine")).click();
    await shown(browser, `//a[normalize-space(.)="${TEMPLATE}"]`);

    templateId = await waitFor(
      () => backend.sql(`select id from public.routines where gym_id = '${gymId}' and is_template and name = '${TEMPLATE}'`),
      "the template on the server",
    );
    await waitFor(
      () => backend.sql(`select count(*) from public.exercise_sets s join public.exercises e on e.id = s.exercise_id join public.routine_days d on d.id = e.routine_day_id where d.routine_id = '${templateId}'`) === "6",
      "the template's six sets on the server",
    );
    // One line of every set, day by day; the mirror (SQLite) and the server (PostgreSQL) hold the same columns.
    const setsOf = (schema, aggregate, order) =>
      `select ${aggregate}(d.day_name || '/' || coalesce(d.weekday || '', '-') || '/' || e.name || '/' || s.set_number || ':' || s.set_type || ':' || coalesce(s.target_weight, ''), ' '${order}) as sets ` +
      `from ${schema}routine_days d join ${schema}exercises e on e.routine_day_id = d.id join ${schema}exercise_sets s on s.exercise_id = e.id where d.routine_id = '${templateId}'`;
    const onServer = backend.sql(setsOf("public.", "string_agg", ` order by d."order", e."order", s.set_number`));
    const expected =
      "day-0/1/Back squat/1:warmup: day-0/1/Back squat/2:working:100 day-0/1/Back squat/3:working: " +
      "Pull/4/Barbell row/1:working: Pull/4/Barbell row/2:dropset: Pull/4/Barbell row/3:working:";
    if (onServer !== expected) {
      // Where the sets went wrong: in this app's mirror already, or on their way to the server.
      const local = await invokeFromPage(browser, "plugin:sql|select", {
        db: "sqlite:trelnock-gym.db",
        query: setsOf("", "group_concat", ""),
        values: [],
      });
      assert.fail(`server sets:\n${onServer}\nexpected:\n${expected}\nthis app's mirror:\n${JSON.stringify(local)}`);
    }
  });

  test("the template is assigned from the member's page and shows on the routine card", async () => {
    await waitFor(async () => {
      await goTo(browser, `/clients/${member.id}`);
      return (await browser.$(`h1=${MEMBER_NAME}`)).isDisplayed();
    }, "the member's page");
    const card = await shown(browser, '[data-testid="member-routine-card"]');
    await (await shown(card, "button=Assign template")).click();
    const picker = await shown(browser, '//*[@role="dialog"][.//*[normalize-space(.)="Pick a template"]]');
    await (await picker.$(`button=${TEMPLATE}`)).click();
    const assign = await shown(browser, `//*[@role="dialog"][.//*[contains(normalize-space(.), 'Assign "${TEMPLATE}" to a client')]]`);
    assert.equal(await (await assign.$(`.//label[contains(normalize-space(.), "${MEMBER_NAME}")]//input`)).isSelected(), true);
    await (await assign.$("button=Assign")).click();
    await assign.waitForExist({ reverse: true, timeout: 10000 });
    await shown(browser, `//*[@data-testid="member-routine-card"]//p[normalize-space(.)="Active routine: ${TEMPLATE}"]`);

    await waitFor(
      () => backend.sql(`select count(*) from public.routines where client_id = '${member.id}' and is_active and not is_template and name = '${TEMPLATE}'`) === "1",
      "the member's copy on the server",
    );
  });

  test("the template is edited after a reload of the edit route", async () => {
    await goTo(browser, `/routines/${templateId}/edit`);
    await shown(browser, "h1=Edit routine");
    await browser.refresh();
    // The reload starts the program's page afresh on the edit route: it must come back, not go blank.
    const name = await shown(browser, inputAfterLabel("Routine name"), 60000);
    assert.equal(await name.getValue(), TEMPLATE);
    await typeOver(browser, name, `${TEMPLATE} v2`);
    await (await browser.$("button=Save changes")).click();
    await shown(browser, `//a[normalize-space(.)="${TEMPLATE} v2"]`);
    await waitFor(
      () => backend.sql(`select name from public.routines where id = '${templateId}'`) === `${TEMPLATE} v2`,
      "the edit on the server",
    );
  });
});
