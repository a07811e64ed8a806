// The lists in the real program at the window's smallest size (960 × 640), in Spanish, Italian and English: every
// row's name reads whole, no header is cut, and the agenda week's empty text stays in its day. With
// KORVANE_E2E_SHOTS set to a folder it also saves a screenshot of each list screen per language and theme.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { before, describe, test as nodeTest } from "node:test";

import { saveScreenshot } from "./support/app-session.mjs";
import { inOrder } from "./support/in-order.mjs";
import { e2eBackend } from "./support/local-backend.mjs";
import { goTo, shown, signIn, waitFor } from "./support/page.mjs";
import { appRuns } from "./support/story.mjs";

const test = inOrder(nodeTest);

const backend = e2eBackend("e2e-smallest-window");
const PASSWORD = "correct horse 9";
const SHOTS = process.env.KORVANE_E2E_SHOTS;

// Usual names of about twenty characters, as a gym in Rome or Madrid has them.
const OWNER = "Giovanna Santangelo";
const STAFF = ["Francesca Lombardini", "Rodrigo Valdés Ruiz"];
const MEMBERS = ["Mercedes Altamirano", "Gianluca Bevilacqua", "Lucía Fernández Gil", "Paola Castelnuovo"];
const PATIENT = "Elena Montesinos Paz";
const ENTRY = "Pacchetto PT 10 sedute";

const LANGUAGES = {
  es: { staff: "Personal", clients: "Clientes", finances: "Finanzas", patients: "Pacientes" },
  it: { staff: "Staff", clients: "Clienti", finances: "Finanze", patients: "Pazienti" },
  en: { staff: "Staff", clients: "Clients", finances: "Finances", patients: "Patients" },
};

const SCREENS = [
  { path: "/staff", names: [OWNER, ...STAFF] },
  { path: "/clients", names: MEMBERS },
  { path: "/finances", names: [ENTRY, MEMBERS[2]] },
  { path: "/patients", names: [PATIENT] },
];
const OTHER_SCREENS = ["/", "/classes", "/routines", "/services", "/agenda"];

/** What the page's lists cut: names that do not read whole, and headers narrower than their text. */
function cutTexts(browser, names) {
  return browser.execute((names) => {
    const found = [];
    // The text as drawn: every piece of it inside each box that clips it, no word split over two lines, no lines left out.
    const cutBy = (element, text) => {
      const range = document.createRange();
      range.selectNodeContents(element);
      const pieces = [...range.getClientRects()];
      for (let at = element; at && at.tagName !== "TABLE"; at = at.parentElement) {
        const style = getComputedStyle(at);
        if (style.overflowX === "visible" && style.overflowY === "visible") continue;
        const box = at.getBoundingClientRect();
        // An ellipsis shows where the text passes the content edge; a plain clip at the padding edge.
        const inset = style.textOverflow === "ellipsis" ? parseFloat(style.paddingRight) + parseFloat(style.borderRightWidth) : parseFloat(style.borderRightWidth);
        if (pieces.some((piece) => piece.right > box.right - inset + 0.5)) return `cut at ${Math.round(box.right - inset - pieces[0].left)}px`;
        // WebKit gives an ellipsised text's boxes as drawn, so a box narrower than what it holds tells the cut.
        if (at.scrollWidth > at.clientWidth + 1) return `cut to ${at.clientWidth}px of ${at.scrollWidth}px`;
        if (at.scrollHeight > at.clientHeight + 1) return "lines left out";
      }
      let offset = 0;
      for (const word of text.split(" ")) {
        const start = element.textContent.indexOf(word, offset);
        offset = start + word.length;
        const node = element.firstChild;
        if (!node || node.nodeType !== Node.TEXT_NODE || start < 0) continue;
        const wordRange = document.createRange();
        wordRange.setStart(node, start);
        wordRange.setEnd(node, offset);
        if (wordRange.getClientRects().length > 1) return `"${word}" split over two lines`;
      }
      return null;
    };
    for (const name of names) {
      const cells = [...document.querySelectorAll("tbody *")].filter(
        (element) => element.children.length === 0 && element.textContent.trim() === name && element.getClientRects().length > 0,
      );
      if (cells.length === 0) found.push(`${name}: not in the list`);
      for (const cell of cells) {
        const cut = cutBy(cell, name);
        if (cut) found.push(`${name}: ${cut}`);
      }
    }
    for (const header of document.querySelectorAll("thead th")) {
      const text = header.textContent.trim();
      if (!text || header.getClientRects().length === 0) continue;
      const cut = cutBy(header, text);
      if (cut) found.push(`header "${text}": ${cut}`);
    }
    return found;
  }, names);
}

/** A list first drawn before the pull has brought every row is opened again until it has them all. */
async function allRowsShown(browser, screen) {
  let missing = [];
  try {
    await waitFor(async () => {
      missing = (await cutTexts(browser, screen.names)).filter((text) => text.endsWith("not in the list"));
      if (missing.length === 0) return true;
      await goTo(browser, "/");
      await goTo(browser, screen.path);
      return false;
    }, `the rows of ${screen.path}`, 120000);
  } catch (error) {
    error.message = `${error.message}: ${missing.join(", ")}`;
    throw error;
  }
}

describe("the lists at the smallest window", { timeout: 900000 }, () => {
  const apps = appRuns(backend);
  let browser;
  const stamp = Date.now();
  const email = (name) => `${name.split(" ")[0].toLowerCase()}.${stamp}@example.test`;

  before(async () => {
    await backend.start();
    const owner = await backend.signUp(email(OWNER), PASSWORD, OWNER);
    const gymId = await backend.createGym(owner, "Palestra Trastevere");
    backend.sql(`update public.gyms set timezone = 'Europe/Rome' where id = '${gymId}'`);
    const staff = [];
    for (const [i, name] of STAFF.entries()) {
      staff.push(await backend.signUp(email(name), PASSWORD, name));
      backend.addMembership(gymId, staff[i].id, i === 0 ? "practitioner" : "admin");
    }
    const members = [];
    for (const name of MEMBERS) {
      const member = await backend.signUp(email(name), PASSWORD, name);
      backend.addMembership(gymId, member.id);
      members.push(member);
    }
    const today = new Date().toISOString().slice(0, 10);
    backend.sql(
      `insert into public.gym_member_billing (gym_id, profile_id, amount, currency, period, cycle_start) ` +
        `values ('${gymId}', '${members[0].id}', 45.50, 'EUR', 'monthly', '${today}')`,
    );
    const categoryId = backend.sql(`select id from public.finance_categories where gym_id = '${gymId}' and type = 'income' order by sort_order limit 1`);
    backend.sql(
      `insert into public.gym_finances (gym_id, category_id, amount, currency, description, client_id, recorded_by, transaction_date) ` +
        `values ('${gymId}', '${categoryId}', 250, 'EUR', '${ENTRY}', '${members[2].id}', '${owner.id}', '${today}')`,
    );
    const serviceId = randomUUID();
    backend.sql(`insert into public.gym_services (id, gym_id, name, kind, duration_min, price, currency, capacity)
                   values ('${serviceId}', '${gymId}', 'Fisioterapia sportiva', 'individual', 60, 40, 'EUR', 1);
                 insert into public.gym_service_practitioners (gym_id, service_id, practitioner_id) values ('${gymId}', '${serviceId}', '${staff[0].id}');
                 insert into public.gym_service_patients (gym_id, full_name, phone, email, created_by)
                   values ('${gymId}', '${PATIENT}', '+39 333 123 4567', 'elena.montesinos@example.test', '${owner.id}');`);

    ({ browser } = await apps.open());
    await browser.setWindowSize(960, 640);
    await signIn(browser, email(OWNER), PASSWORD);
  });

  test("the window is at its smallest size", async () => {
    const width = await browser.execute(() => window.innerWidth);
    assert.ok(width <= 960, `the page is ${width}px wide`);
  });

  for (const [language, titles] of Object.entries(LANGUAGES)) {
    test(`in ${language}, every list names each row whole and cuts no header`, async () => {
      await browser.execute((language) => localStorage.setItem("trelnock-gymadmin-language", language), language);
      await browser.refresh();
      await shown(browser, 'a[href="/classes"]', 60000);
      for (const screen of SCREENS) {
        await goTo(browser, screen.path);
        await shown(browser, `h1=${titles[screen.path.slice(1)]}`);
        await allRowsShown(browser, screen);
        assert.deepEqual(await cutTexts(browser, screen.names), [], `${screen.path} in ${language}`);
      }
    });
  }

  test("the agenda week's empty text stays inside its day", async () => {
    await goTo(browser, "/agenda");
    await shown(browser, "h1=Agenda");
    await (await shown(browser, '//*[@role="tablist"]/button[2]')).click();
    const outside = await browser.execute(() => {
      const found = [];
      for (const empty of document.querySelectorAll("[data-empty-week-day]")) {
        const cell = empty.closest("section");
        const range = document.createRange();
        range.selectNodeContents(empty);
        const outer = cell.getBoundingClientRect();
        const inside = [...range.getClientRects()].every((piece) => piece.left >= outer.left - 1 && piece.right <= outer.right + 1);
        if (!inside || empty.scrollWidth > empty.clientWidth + 1) found.push(empty.textContent);
      }
      return { found, count: document.querySelectorAll("[data-empty-week-day]").length };
    });
    assert.ok(outside.count > 0, "the week shows its empty days");
    assert.deepEqual(outside.found, []);
  });

  nodeTest("screenshots of every list screen per language and theme", { skip: !SHOTS }, async () => {
    mkdirSync(SHOTS, { recursive: true });
    // More of what a gym has, for the pictures only: a join request, an open invitation and a routine template.
    const gymId = backend.sql(`select id from public.gyms limit 1`);
    const ownerId = backend.sql(`select profile_id from public.gym_memberships where gym_id = '${gymId}' and role = 'owner'`);
    const joiner = await backend.signUp(email("Ignacio Valdés Ibarra"), PASSWORD, "Ignacio Valdés Ibarra");
    backend.addMembership(gymId, joiner.id, "client", "pending");
    backend.sql(`insert into public.gym_invites (gym_id, email, role, token, invited_by, expires_at)
                   values ('${gymId}', 'beatriz.olmedo.cano@example.test', 'admin', 'shot-${stamp}', '${ownerId}', now() + interval '7 days');
                 insert into public.routines (trainer_id, gym_id, name, is_template, created_as_gym_admin)
                   values ('${ownerId}', '${gymId}', 'Forza e mobilità per principianti', true, true);`);
    for (const theme of ["light", "dark"]) {
      for (const language of Object.keys(LANGUAGES)) {
        await browser.execute(
          (language, theme) => {
            localStorage.setItem("trelnock-gymadmin-language", language);
            localStorage.setItem("trelnock-gymadmin-theme", theme);
          },
          language,
          theme,
        );
        await browser.refresh();
        await shown(browser, 'a[href="/classes"]', 60000);
        const shoot = (name) => saveScreenshot(browser, path.join(SHOTS, `${language}-${theme}-${name}.png`));
        await waitFor(() => browser.execute(() => document.body.innerText.includes("Ignacio")), "the join request", 120000).catch(() => {});
        for (const pathname of [...SCREENS.map((s) => s.path), ...OTHER_SCREENS]) {
          await goTo(browser, pathname);
          await shown(browser, "h1");
          await waitFor(() => browser.execute(() => !document.querySelector("[data-loading-row], [data-skeleton]")), `${pathname} loaded`);
          await shoot(pathname.slice(1) || "dashboard");
        }
        await (await shown(browser, '//*[@role="tablist"]/button[2]')).click();
        await shoot("agenda-week");
        await (await shown(browser, '//*[@role="tablist"]/button[1]')).click();
        await goTo(browser, "/services");
        await (await shown(browser, '//*[@role="tablist"]/button[2]')).click();
        await shoot("services-practitioners");
        await goTo(browser, "/classes");
        await (await shown(browser, '//*[@role="tablist"]/button[2]')).click();
        await shoot("classes-bookings");
      }
    }
  });
});
