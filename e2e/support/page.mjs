// Waiting on the embedded page: for a condition, for an element, and moving between the app's routes.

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

export async function shown(scope, selector, timeout = 30000) {
  const element = await scope.$(selector);
  await element.waitForDisplayed({ timeout, timeoutMsg: `${selector} was not shown` });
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
