// The real desktop program, driven through WebKitWebDriver under Xvfb.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import {
  identifier,
  invokeFromPage,
  launchAgain,
  removeFolders,
  startDriver,
  userFolders,
} from "./support/app-session.mjs";

const callback = `${identifier}://auth/callback?code=x`;

describe("the desktop host", () => {
  let folders;
  let driver;
  let browser;

  before(async () => {
    folders = userFolders();
    driver = await startDriver(folders);
    browser = await driver.open();
  });

  after(async () => {
    await browser?.deleteSession().catch(() => {});
    await driver?.stop();
    removeFolders(folders);
  });

  test("opens window main with the embedded page in a secure context", async () => {
    // The page's router may rewrite the path; the origin is what must hold.
    assert.match(await browser.getUrl(), /^korvane:\/\/app\//);
    assert.equal(await browser.getTitle(), "Korvane Gym");
    const page = await browser.execute(() => ({
      root: document.getElementById("root") !== null,
      secure: window.isSecureContext,
      subtle: typeof crypto.subtle?.digest === "function",
      uuid: typeof crypto.randomUUID === "function",
    }));
    assert.deepEqual(page, { root: true, secure: true, subtle: true, uuid: true });
  });

  test("answers the app's identity and refuses commands outside the table", async () => {
    assert.deepEqual(await invokeFromPage(browser, "plugin:app|identifier"), { ok: true, value: identifier });
    assert.deepEqual(await invokeFromPage(browser, "plugin:app|version"), { ok: true, value: "0.1.3" });
    const refused = await invokeFromPage(browser, "plugin:shell|execute", { program: "sh", args: ["-c", "true"] });
    assert.equal(refused.ok, false);
    assert.match(refused.message, /plugin:shell\|execute not allowed/);
    const unsupported = await invokeFromPage(browser, "plugin:tray|new");
    assert.deepEqual(unsupported, { ok: false, message: "plugin:tray|new: not supported on this platform" });
  });

  test("round-trips a select through the SQL plugin", async () => {
    const loaded = await invokeFromPage(browser, "plugin:sql|load", { db: "sqlite:trelnock-gym.db" });
    assert.deepEqual(loaded, { ok: true, value: "sqlite:trelnock-gym.db" });
    const rows = await invokeFromPage(browser, "plugin:sql|select", {
      db: "sqlite:trelnock-gym.db",
      query: "SELECT ? AS b, 1 AS a, NULL AS c",
      values: ["x"],
    });
    assert.equal(rows.ok, true, rows.message);
    assert.deepEqual(rows.value, [{ b: "x", a: 1, c: null }]);
    assert.deepEqual(Object.keys(rows.value[0]), ["b", "a", "c"]);
    assert.ok(existsSync(path.join(folders.XDG_CONFIG_HOME, identifier, "trelnock-gym.db")));
  });

  test("keeps the web view on the app's own origin", async () => {
    const before = await browser.getUrl();
    await browser.execute(() => {
      window.location.href = "https://example.com/";
    });
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await browser.getUrl(), before);
  });

  test("registers the deep-link scheme for the current user", async () => {
    const entry = readFileSync(path.join(folders.XDG_DATA_HOME, "applications", `${identifier}.desktop`), "utf8");
    assert.match(entry, new RegExp(`MimeType=x-scheme-handler/${identifier.replaceAll(".", "\\.")};`));
    assert.match(entry, /Exec=".*korvane-gym" %u/);
    const list = readFileSync(path.join(folders.XDG_CONFIG_HOME, "mimeapps.list"), "utf8");
    assert.ok(list.includes(`x-scheme-handler/${identifier}=${identifier}.desktop`), list);
  });

  describe("a second launch", () => {
    before(async () => {
      await browser.execute(() => {
        window.__received = [];
        const handler = window.__KORVANE_EVENTS__.register((message) => window.__received.push(message));
        window.__handler = handler;
      });
      const handler = await browser.execute(() => window.__handler);
      const listened = await invokeFromPage(browser, "plugin:event|listen", { event: "deep-link://new-url", handler });
      assert.equal(listened.ok, true, listened.message);
    });

    const received = () => browser.execute(() => window.__received);

    test("with a link of the app's scheme delivers exactly one event and exits 0", async () => {
      const launch = await launchAgain(folders, [callback]);
      assert.equal(launch.code, 0, launch.output);
      await browser.waitUntil(async () => (await received()).length > 0, { timeout: 5000 });
      await new Promise((r) => setTimeout(r, 300));
      const events = await received();
      assert.equal(events.length, 1);
      assert.equal(events[0].event, "deep-link://new-url");
      assert.deepEqual(events[0].payload, [callback]);
    });

    test("without arguments, with a foreign link or with extra arguments only focuses", async () => {
      for (const args of [[], ["https://example.com/auth/callback"], [callback, "--more"], [`${callback}|x`]]) {
        const launch = await launchAgain(folders, args);
        assert.equal(launch.code, 0, `${JSON.stringify(args)}: ${launch.output}`);
      }
      await new Promise((r) => setTimeout(r, 300));
      assert.equal((await received()).length, 1);
      const handles = await browser.getWindowHandles();
      assert.equal(handles.length, 1);
    });
  });
});

describe("the web view's storage", () => {
  test("keeps local storage from one run to the next", async () => {
    const folders = userFolders();
    const driver = await startDriver(folders);
    try {
      let browser = await driver.open();
      await browser.execute(() => localStorage.setItem("trelnock-gymadmin-theme", "dark"));
      await browser.deleteSession();
      browser = await driver.open();
      assert.equal(await browser.execute(() => localStorage.getItem("trelnock-gymadmin-theme")), "dark");
      await browser.deleteSession();
    } finally {
      await driver.stop();
      removeFolders(folders);
    }
  });
});
