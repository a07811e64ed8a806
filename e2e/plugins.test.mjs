// The host plugins the front-end calls, from a page of the real program.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { identifier, invokeFromPage, removeFolders, startDriver, userFolders } from "./support/app-session.mjs";
import { installAddressRecorder, startDesktopBus } from "./support/desktop-session.mjs";

const settle = (ms = 300) => new Promise((r) => setTimeout(r, ms));

describe("the host plugins", () => {
  let folders;
  let desktop;
  let opened;
  let driver;
  let browser;

  before(async () => {
    folders = userFolders();
    desktop = await startDesktopBus(folders);
    opened = installAddressRecorder(folders);
    driver = await startDriver(folders);
    browser = await driver.open();
  });

  after(async () => {
    await browser?.deleteSession().catch(() => {});
    await driver?.stop();
    await desktop?.stop();
    if (folders) removeFolders(folders);
  });

  describe("opening addresses", () => {
    test("open_url and shell open hand allowed addresses to the system handler", async () => {
      assert.deepEqual(await invokeFromPage(browser, "plugin:opener|open_url", { url: "https://example.com/sign-in?x=1" }), {
        ok: true,
        value: null,
      });
      assert.deepEqual(await invokeFromPage(browser, "plugin:shell|open", { path: "mailto:coach@example.com" }), {
        ok: true,
        value: null,
      });
      await browser.waitUntil(async () => opened().length === 2, { timeout: 5000, timeoutMsg: `opened: ${opened()}` });
      assert.deepEqual(opened(), ["https://example.com/sign-in?x=1", "mailto:coach@example.com"]);
    });

    test("addresses outside the rules are refused and nothing opens", async () => {
      const before = opened().length;
      for (const [command, args] of [
        ["plugin:opener|open_url", { url: "file:///etc/passwd" }],
        ["plugin:opener|open_url", { url: "javascript:alert(1)" }],
        ["plugin:shell|open", { path: "file:///etc/passwd" }],
        ["plugin:shell|open", { path: "tel:+5491144445555" }],
      ]) {
        const answer = await invokeFromPage(browser, command, args);
        assert.equal(answer.ok, false, `${command} ${JSON.stringify(args)}`);
        assert.match(answer.message, /not allowed/);
      }
      await settle();
      assert.equal(opened().length, before);
    });

    test("link clicks leave through the system handler once: target _blank, or Ctrl held", async () => {
      for (const { href, target, ctrlKey } of [
        { href: "https://example.com/help", target: "_blank", ctrlKey: false },
        { href: "https://example.com/ctrl", target: "", ctrlKey: true },
      ]) {
        const before = opened().length;
        await browser.execute(
          (href, target, ctrlKey) => {
            const link = document.createElement("a");
            link.href = href;
            link.target = target;
            link.textContent = "link";
            document.body.appendChild(link);
            link.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ctrlKey }));
            link.remove();
          },
          href,
          target,
          ctrlKey,
        );
        await browser.waitUntil(async () => opened().length > before, { timeout: 5000, timeoutMsg: href });
        await settle(500);
        assert.deepEqual(opened().slice(before), [href]);
        assert.match(await browser.getUrl(), /^korvane:\/\/app\//);
      }
    });
  });

  describe("desktop notifications", () => {
    test("need a permission, which the page's Notification asks for and the data folder keeps", async () => {
      assert.equal(await browser.execute(() => Notification.permission), "default");
      assert.deepEqual(await invokeFromPage(browser, "plugin:notification|is_permission_granted"), { ok: true, value: false });
      const early = await invokeFromPage(browser, "plugin:notification|notify", { options: { title: "x" } });
      assert.equal(early.ok, false);
      assert.match(early.message, /permission has not been granted/);

      const answer = await browser.executeAsync((done) => {
        Notification.requestPermission().then(done, (e) => done(`error: ${e}`));
      });
      assert.equal(answer, "granted");
      assert.equal(await browser.execute(() => Notification.permission), "granted");
      assert.deepEqual(await invokeFromPage(browser, "plugin:notification|is_permission_granted"), { ok: true, value: true });
      const stored = JSON.parse(
        readFileSync(path.join(folders.XDG_DATA_HOME, identifier, "notification-permission.json"), "utf8"),
      );
      assert.deepEqual(stored, { permission: "granted" });
    });

    test("constructing a Notification reaches the notification server", async () => {
      const shown = await browser.executeAsync((done) => {
        const n = new Notification("Class booked", { body: "Ana booked Yoga · 18:00" });
        n.onshow = () => done("show");
        n.onerror = () => done("error");
      });
      assert.equal(shown, "show");
      assert.deepEqual(desktop.notifications().at(-1), {
        app_name: "Korvane Gym",
        summary: "Class booked",
        body: "Ana booked Yoga · 18:00",
        desktop_entry: identifier,
      });
    });
  });

  test("the updater of a build without an update key says it is not configured", async () => {
    const answer = await invokeFromPage(browser, "plugin:updater|check");
    assert.equal(answer.ok, false);
    assert.match(answer.message, /updater not configured/);
  });

  describe("saving a file", () => {
    const folder = () => path.join(folders.base, "Exportación 📁");
    const chosen = () => path.join(folder(), "gimnasio-peña-finances-2026-01.csv");
    const csv = "\uFEFFDate,Description\r\n2026-01-15,Cuota ñandú\r\n";

    const writeText = (file, body) =>
      invokeFromPage(browser, "plugin:fs|write_text_file", { headers: { path: encodeURIComponent(file) }, body });

    test("the path the save dialog returns can be written once, replacing the file there", async () => {
      mkdirSync(folder(), { recursive: true });
      writeFileSync(chosen(), "x".repeat(4096));
      desktop.answerSave(chosen());
      const saved = await invokeFromPage(browser, "plugin:dialog|save", {
        options: { defaultPath: "gimnasio-pena-finances-2026-01.csv", filters: [{ name: "CSV", extensions: ["csv"] }] },
      });
      assert.deepEqual(saved, { ok: true, value: chosen() });
      const request = desktop.saveRequests().at(-1);
      assert.equal(request.current_name, "gimnasio-pena-finances-2026-01.csv");
      assert.deepEqual(request.filters, [["CSV", [[0, "*.csv"]]]]);

      assert.deepEqual(await writeText(chosen(), csv), { ok: true, value: null });
      assert.equal(readFileSync(chosen(), "utf8"), csv);

      const again = await writeText(chosen(), "second");
      assert.equal(again.ok, false);
      assert.match(again.message, /not chosen in the save dialog/);
      assert.equal(readFileSync(chosen(), "utf8"), csv);
    });

    test("a path the dialog did not return is refused and nothing is written", async () => {
      const elsewhere = path.join(folders.base, "elsewhere.csv");
      const answer = await writeText(elsewhere, csv);
      assert.equal(answer.ok, false);
      assert.match(answer.message, /not chosen in the save dialog/);
      assert.equal(existsSync(elsewhere), false);
    });

    test("a cancelled dialog answers null", async () => {
      desktop.answerSave(null);
      assert.deepEqual(await invokeFromPage(browser, "plugin:dialog|save", { options: { defaultPath: "x.csv" } }), {
        ok: true,
        value: null,
      });
    });
  });
});
