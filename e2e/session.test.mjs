// Session and sign-in in the real program, against the local backend: password accounts,
// a provider sign-in completed by a second launch, a restart, and a live notification.
import assert from "node:assert/strict";
import { after, before, describe, test as nodeTest } from "node:test";

import { identifier, invokeFromPage, launchAgain, localOwner, userFolders } from "./support/app-session.mjs";
import { installAddressRecorder, startDesktopBus } from "./support/desktop-session.mjs";
import { inOrder } from "./support/in-order.mjs";
import { BACKEND_URL, e2eBackend } from "./support/local-backend.mjs";
import { shown, waitFor } from "./support/page.mjs";
import { appRuns } from "./support/story.mjs";

const test = inOrder(nodeTest);

const backend = e2eBackend("e2e-session");
const PASSWORD = "correct horse 9";
const NAME = "Ana Ruiz";

describe("session and sign-in", () => {
  const apps = appRuns(backend);
  let run;
  let folders;
  let desktop;
  let opened;
  let browser;
  const email = `ana-${Date.now()}@example.test`;
  let userId;

  before(async () => {
    await backend.start();
    folders = userFolders();
    desktop = await startDesktopBus(folders);
    opened = installAddressRecorder(folders);
    run = await apps.open(folders);
    ({ browser } = run);
  });

  // The app closes before its bus goes.
  after(() => desktop?.stop());

  test("signs up on Register, signs out, and signs in on Login with the password", async () => {
    await (await shown(browser, "a=Sign Up")).click();
    await (await shown(browser, "input[autocomplete=name]")).setValue(NAME);
    await (await browser.$("input[type=email]")).setValue(email);
    await (await browser.$("input[autocomplete=new-password]")).setValue(PASSWORD);
    await (await browser.$("button=Sign Up")).click();
    await (await shown(browser, "button=Log Out")).click();

    await shown(browser, "button=Log In");
    await waitFor(async () => (await localOwner(browser)) === null, "the wipe of the local data");
    await (await browser.$("input[type=email]")).setValue(email);
    await (await browser.$("input[autocomplete=current-password]")).setValue(PASSWORD);
    await (await browser.$("button=Log In")).click();
    await shown(browser, "button=Log Out");
    userId = await waitFor(() => localOwner(browser), "the recorded owner");
  });

  test("keeps the user signed in and the local data across a restart", async () => {
    const planted = await invokeFromPage(browser, "plugin:sql|execute", {
      db: "sqlite:trelnock-gym.db",
      query: "INSERT INTO local_meta (key, value) VALUES (?, ?)",
      values: ["e2e_marker", "kept"],
    });
    assert.equal(planted.ok, true, planted.message);
    browser = await run.restart();
    await shown(browser, "button=Log Out");
    assert.equal(await localOwner(browser), userId);
    const marker = await invokeFromPage(browser, "plugin:sql|select", {
      db: "sqlite:trelnock-gym.db",
      query: "SELECT value FROM local_meta WHERE key = ?",
      values: ["e2e_marker"],
    });
    assert.deepEqual(marker.value, [{ value: "kept" }]);
  });

  test("signs in through the provider page, completed by a second launch with the callback", async () => {
    await (await shown(browser, "button=Log Out")).click();
    await shown(browser, "button=Log In");
    const before = opened().length;
    await (await browser.$("button*=Continue with Google")).click();
    const authorize = await waitFor(() => opened().slice(before).find((url) => url.includes("/auth/v1/authorize")), "the browser to open");
    const page = await fetch(authorize);
    assert.equal(page.status, 200);
    const form = new URLSearchParams(new URL(authorize).searchParams);
    form.set("decision", "allow");
    form.set("email", email);
    form.set("password", PASSWORD);
    const answer = await fetch(`${BACKEND_URL}/auth/v1/authorize`, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: form.toString(),
      redirect: "manual",
    });
    const callback = answer.headers.get("location");
    assert.match(callback ?? "", new RegExp(`^${identifier}://auth/callback\\?code=`));
    const launch = await launchAgain(folders, [callback]);
    assert.equal(launch.code, 0, launch.output);
    await shown(browser, "button=Log Out");
    assert.equal(await localOwner(browser), userId);
  });

  test("shows a notification written on the server in the inbox and on the desktop", async () => {
    const anonKey = backend.anonKey();
    const token = await fetch(`${BACKEND_URL}/auth/v1/token?grant_type=password`, {
      method: "POST",
      headers: { apikey: anonKey, "Content-Type": "application/json" },
      body: JSON.stringify({ email, password: PASSWORD }),
    });
    assert.equal(token.status, 200);
    const { access_token: accessToken } = await token.json();
    const gym = await fetch(`${BACKEND_URL}/rest/v1/rpc/create_gym`, {
      method: "POST",
      headers: { apikey: anonKey, Authorization: `Bearer ${accessToken}`, "Content-Type": "application/json" },
      body: JSON.stringify({
        p_name: "Harbour Strength", p_slug: `den-${Date.now()}`, p_description: null, p_logo_url: null, p_address: null, p_city: null,
        p_country: null, p_phone: null, p_email: null, p_is_public: false, p_currency: "USD",
      }),
    });
    assert.equal(gym.status, 200, await gym.clone().text());
    const notify = (memberName) =>
      backend.sql(
        `insert into public.notifications (profile_id, type, data) values ('${userId}', 'membership_request', '${JSON.stringify({ gymName: "Den", memberName })}')`,
      );
    const inboxNames = async () => {
      const rows = await invokeFromPage(browser, "plugin:sql|select", {
        db: "sqlite:trelnock-gym.db",
        query: "SELECT data FROM notification_inbox WHERE user_id = ? ORDER BY received_at",
        values: [userId],
      });
      return rows.ok ? rows.value.map((r) => JSON.parse(r.data).memberName) : [];
    };

    // Written while the program is closed: caught up at the next start, silently.
    notify("Early");
    browser = await run.restart();
    await shown(browser, "//*[contains(text(), \"Harbour Strength\")]");
    await waitFor(async () => (await inboxNames()).includes("Early"), "the caught-up notification");

    // The catch-up runs once the channel is joined, so a notification written now arrives live.
    notify("Luis");
    const raised = await waitFor(
      () => desktop.notifications().find((n) => n.summary === "New membership request"),
      "the desktop notification",
    );
    assert.equal(raised.body, "Luis wants to join Den");
    await waitFor(async () => (await inboxNames()).includes("Luis"), "the live notification in the inbox");
    assert.deepEqual(await inboxNames(), ["Early", "Luis"]);
    assert.deepEqual(
      desktop.notifications().filter((n) => n.summary === "New membership request").map((n) => n.body),
      ["Luis wants to join Den"],
    );
  });
});

