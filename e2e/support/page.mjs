// Waiting on the embedded page: for a condition, for an element, and moving between the app's routes. A wait that
// gives up says what the page showed instead, so a failure can be read without a rerun.

/** Polls `check` until it answers something truthy (a throw counts as not yet). */
export async function waitFor(check, what, timeout = 30000) {
  const started = Date.now();
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch {
      // not yet
    }
    if (Date.now() - started > timeout) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 250));
  }
}

/** The browser an element was found in. */
function browserOf(scope) {
  let at = scope;
  while (at.parent) at = at.parent;
  return at;
}

/** The route, the headings, open dialogs, notices, table rows and the timetable's cards, in a line. */
export async function whatThePageShows(scope) {
  return browserOf(scope)
    .execute(() => {
      const text = (element) => (element.textContent ?? "").replace(/\s+/g, " ").trim().slice(0, 120);
      const list = (selector, within = document) => [...within.querySelectorAll(selector)].map(text).filter(Boolean);
      const parts = [window.location.pathname, `headings: [${list("h1").join(" | ")}]`];
      const dialogs = list('[role="dialog"] h2');
      if (dialogs.length) parts.push(`dialogs: [${dialogs.join(" | ")}]`);
      parts.push(`notices: [${list('[role="status"], [role="alert"]').join(" | ")}]`);
      for (const body of document.querySelectorAll("tbody")) {
        const placeholders = body.querySelectorAll("[data-loading-row]").length;
        parts.push(`a table of ${body.rows.length} rows (${placeholders} placeholders): [${list(":scope > tr:not([data-loading-row])", body).slice(0, 8).join(" | ")}]`);
      }
      const days = [...document.querySelectorAll("section[aria-label]")]
        .filter((section) => section.querySelector('[data-testid="class-card"], [data-skeleton]'))
        .map((section) => `${section.getAttribute("aria-label")}: [${list('[data-testid="class-card"]', section).join(" | ")}]`);
      if (days.length) parts.push(`classes: ${days.join("; ")}`);
      return parts.join(", ");
    })
    .catch((error) => `nothing readable (${error.message.split("\n")[0]})`);
}

export async function shown(scope, selector, timeout = 30000) {
  const element = await scope.$(selector);
  try {
    await element.waitForDisplayed({ timeout, timeoutMsg: `${selector} was not shown` });
  } catch (error) {
    error.message = `${error.message}; the page showed ${await whatThePageShows(scope)}`;
    throw error;
  }
  return element;
}

/** Goes to a route the way the app's own links do, without reloading the page. */
export async function goTo(browser, pathname) {
  await browser.execute((to) => {
    window.history.pushState({}, "", to);
    window.dispatchEvent(new PopStateEvent("popstate"));
  }, pathname);
}

export async function logIn(browser, email, password) {
  await (await shown(browser, 'input[type="email"]')).setValue(email);
  await (await browser.$('input[type="password"]')).setValue(password);
  await (await browser.$('button[type="submit"]')).click();
}

/** Logs in and waits for the layout. */
export async function signIn(browser, email, password) {
  await logIn(browser, email, password);
  await shown(browser, "button=Log Out");
}

/**
 * Restarts the page (its first sync cycle pulls the server's rows) and reopens a screen until it shows every one
 * of `selectors`: a change made on the server only reaches the mirror with a sync cycle, and a fresh page runs one
 * at once. `layout` is a link of the layout, there once the page has started.
 */
export async function reloadUntilShown(browser, pathname, selectors, what, { layout = 'a[href="/classes"]', timeout = 120000 } = {}) {
  try {
    await waitFor(async () => {
      await browser.refresh();
      await shown(browser, layout, 60000);
      await goTo(browser, pathname);
      for (const selector of [selectors].flat()) {
        const element = await browser.$(selector);
        if ((await element.waitForDisplayed({ timeout: 5000 }).catch(() => false)) === false) return false;
      }
      return true;
    }, what, timeout);
  } catch (error) {
    error.message = `${error.message}; the page showed ${await whatThePageShows(browser)}`;
    throw error;
  }
}

/**
 * Waits until the list at `list` (an XPath) holds exactly `count` items once none of its rows is a placeholder:
 * a list redrawn after a sync shows placeholders for a moment, and rows counted then are no count at all.
 * Items are its rows unless `item` (relative to the list) says otherwise; the one row of an empty table, which
 * spans every column, is no item.
 */
export async function waitForItems(browser, list, count, what, { item = "./tr[not(td/@colspan)]", timeout = 60000 } = {}) {
  const read = () =>
    browser.execute(
      (listPath, itemPath) => {
        const found = document.evaluate(listPath, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
        if (!found) return null;
        const items = document.evaluate(itemPath, found, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
        const texts = Array.from({ length: items.snapshotLength }, (_, i) => (items.snapshotItem(i).textContent ?? "").replace(/\s+/g, " ").trim());
        return { placeholders: found.querySelectorAll("[data-loading-row], [data-skeleton]").length, texts };
      },
      list,
      item,
    );
  let last = null;
  try {
    await waitFor(async () => {
      last = await read();
      return last !== null && last.placeholders === 0 && last.texts.length === count;
    }, `${what}: ${count} in ${list}`, timeout);
  } catch (error) {
    const showed = last === null ? "no such list" : `${last.texts.length} [${last.texts.join(" | ")}] and ${last.placeholders} placeholders`;
    error.message = `${error.message}; the list showed ${showed}; the page showed ${await whatThePageShows(browser)}`;
    throw error;
  }
}

/**
 * Sets a controlled input the way typing would, for inputs (date, time) that WebDriver cannot type into
 * reliably. The value goes in behind React's back, so a render already due when the event comes puts the
 * field's own value back before React reads it; the value goes in again until the field shows it.
 */
export async function setInputValue(browser, element, value) {
  await waitFor(
    () =>
      browser.execute(
        (input, text) => {
          if (input.value === text) return true;
          const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
          setter.call(input, text);
          input.dispatchEvent(new Event("input", { bubbles: true }));
          return false;
        },
        element,
        value,
      ),
    `the field to show "${value}"`,
  );
}

/**
 * Types over a field's selected text, as a user would: WebDriver's clear empties the field without
 * the input event a controlled field listens to, so its old value came back under the typing.
 */
export async function typeOver(browser, element, text) {
  await element.click();
  await browser.execute((input) => input.select(), element);
  await element.addValue(text);
}

export async function closeDialog(browser) {
  await browser.keys("Escape");
  await (await browser.$('[role="dialog"]')).waitForExist({ reverse: true, timeout: 5000 });
}

/** Waits until no transition or finite animation runs, so a screenshot shows where the page came to rest. */
export async function atRest(browser) {
  await waitFor(
    () => browser.execute(() => document.getAnimations().every((animation) => animation.effect?.getTiming().iterations === Infinity)),
    "the page's transitions to end",
    10000,
  );
}
