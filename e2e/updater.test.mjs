// An update round against a local update server: the program built for this test asks
// 127.0.0.1 for its manifest and trusts a key made at build time.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";

const { endpoint, fixture, installDir, program } = await import("./support/update-program.mjs");
const { invokeFromPage, removeFolders, startDriver, userFolders } = await import("./support/app-session.mjs");

const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

function signed(bytes) {
  const file = path.join(installDir, "..", `${path.basename(installDir)}-package`);
  writeFileSync(file, bytes);
  execFileSync("minisign", ["-S", "-s", path.join(fixture, "update.key"), "-m", file, "-t", "korvane-gym 0.2.0"], {
    stdio: "ignore",
  });
  const signature = readFileSync(`${file}.minisig`);
  rmSync(file);
  rmSync(`${file}.minisig`);
  return signature.toString("base64");
}

describe("the updater", () => {
  const packageBytes = Buffer.from(`#!/bin/sh\necho "korvane-gym 0.2.0"\n${"#".repeat(200000)}\n`);
  const signature = signed(packageBytes);
  const tampered = Buffer.from(packageBytes);
  tampered[tampered.length - 2] = 0x21;
  let manifest = { version: "0.1.3", notes: "", pub_date: "2026-12-01T10:00:00Z", url: "", signature };
  const requests = [];

  const server = http.createServer((request, response) => {
    requests.push(request.url);
    if (request.url === endpoint.pathname) {
      response.writeHead(200, { "Content-Type": "application/json" });
      return response.end(JSON.stringify(manifest));
    }
    const body = { "/packages/good": packageBytes, "/packages/tampered": tampered }[request.url];
    if (!body) {
      response.writeHead(404);
      return response.end();
    }
    response.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": body.length });
    response.end(body);
  });

  let folders;
  let driver;
  let browser;
  let originalHash;

  before(async () => {
    await new Promise((resolve, reject) => {
      server.once("error", reject);
      server.listen(Number(endpoint.port), "127.0.0.1", resolve);
    });
    originalHash = sha256(readFileSync(program));
    folders = userFolders();
    driver = await startDriver(folders);
    browser = await driver.open();
  });

  after(async () => {
    await browser?.deleteSession().catch(() => {});
    await driver?.stop();
    if (folders) removeFolders(folders);
    await new Promise((r) => server.close(r));
    rmSync(installDir, { recursive: true, force: true });
  });

  const publish = (fields) => {
    manifest = { ...manifest, ...fields };
  };

  // Runs download_and_install from the page with a progress channel; answers the outcome and the channel's messages.
  const install = (rid) =>
    browser.executeAsync((rid, done) => {
      const events = [];
      const channel = window.__KORVANE_EVENTS__.register((message) => events.push(message));
      window.webkit.messageHandlers.korvane
        .postMessage({ command: "plugin:updater|download_and_install", args: { rid, onEvent: channel } })
        .then(
          (text) => done({ ok: true, value: JSON.parse(text), events }),
          (error) => done({ ok: false, message: String(error?.message ?? error), events }),
        );
    }, rid);

  test("finds no update when the manifest's version is not newer", async () => {
    publish({ version: "0.1.3", url: `http://127.0.0.1:${endpoint.port}/packages/good` });
    assert.deepEqual(await invokeFromPage(browser, "plugin:updater|check"), { ok: true, value: null });
    assert.ok(requests.includes(endpoint.pathname));
  });

  test("refuses a package whose signature does not verify and replaces nothing", async () => {
    publish({
      version: "0.2.0",
      notes: "## Fixes\n- faster sync",
      platforms: { "linux-x86_64": { url: `http://127.0.0.1:${endpoint.port}/packages/tampered`, signature } },
    });
    const found = await invokeFromPage(browser, "plugin:updater|check");
    assert.equal(found.ok, true, found.message);
    assert.deepEqual(
      { ...found.value, rid: typeof found.value.rid },
      { rid: "number", currentVersion: "0.1.3", version: "0.2.0", date: "2026-12-01T10:00:00Z", body: "## Fixes\n- faster sync" },
    );
    const outcome = await install(found.value.rid);
    assert.equal(outcome.ok, false);
    assert.match(outcome.message, /signature does not verify/);
    assert.equal(sha256(readFileSync(program)), originalHash);
    assert.deepEqual(readdirSync(installDir), ["korvane-gym"]);
  });

  test("installs a signed package, with its progress in order on the caller's channel", async () => {
    publish({ platforms: { "linux-x86_64": { url: `http://127.0.0.1:${endpoint.port}/packages/good`, signature } } });
    const found = await invokeFromPage(browser, "plugin:updater|check");
    assert.equal(found.ok, true, found.message);
    const outcome = await install(found.value.rid);
    assert.equal(outcome.ok, true, outcome.message);
    assert.equal(outcome.value, null);

    const names = outcome.events.map((e) => e.event);
    assert.equal(names[0], "Started");
    assert.equal(names.at(-1), "Finished");
    assert.ok(names.slice(1, -1).length > 0 && names.slice(1, -1).every((n) => n === "Progress"), names.join(","));
    assert.deepEqual(outcome.events[0].data, { contentLength: packageBytes.length });
    const received = outcome.events.filter((e) => e.event === "Progress").reduce((sum, e) => sum + e.data.chunkLength, 0);
    assert.equal(received, packageBytes.length);

    assert.equal(sha256(readFileSync(program)), sha256(packageBytes));
    assert.equal(statSync(program).mode & 0o777, 0o755);
    assert.deepEqual(readdirSync(installDir), ["korvane-gym"]);
  });
});
