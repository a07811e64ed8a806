// @vitest-environment node
/** The production build as the host serves it: files found from any route, scripts that name themselves in reports. */
import { mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { runInThisContext } from "node:vm";
import { BrowserClient, defaultStackParser, Scope, type ErrorEvent } from "@sentry/browser";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { errorReportOptions } from "../errors/errorReporting";

const UI_ROOT = fileURLToPath(new URL("../..", import.meta.url));
const ORIGIN = "korvane://app";
const DEBUG_ID_SNIPPET = /(?<=^|\n)\(function\(\)\{try\{[^\n]*?_sentryDebugIds\[\w+\]=`([0-9a-f-]{36})`[^\n]*?\}catch\{\}\}\)\(\);/;

let outDir = "";

beforeAll(async () => {
  outDir = await mkdtemp(join(tmpdir(), "korvane-ui-build-"));
  await build({
    root: UI_ROOT,
    configFile: join(UI_ROOT, "vite.config.ts"),
    logLevel: "silent",
    build: { outDir, emptyOutDir: true },
  });
}, 180_000);

afterAll(async () => {
  if (outDir) await rm(outDir, { recursive: true, force: true });
});

async function scripts(): Promise<string[]> {
  return (await readdir(join(outDir, "assets"))).filter((name) => name.endsWith(".js"));
}

describe("the built page", () => {
  it.each(["/clients/7f1c2d", "/routines/new", "/routines/7f1c2d/edit", "/"])(
    "finds its script, styles and icon when reloaded at %s",
    async (route) => {
      const html = await readFile(join(outDir, "index.html"), "utf8");
      const references = [...html.matchAll(/\b(?:src|href)="([^"]+)"/g)].map((match) => match[1]);
      expect(references.length).toBeGreaterThanOrEqual(3);
      for (const reference of references) {
        const path = new URL(reference, `${ORIGIN}${route}`).pathname;
        await expect(readFile(join(outDir, path)), `${reference} from ${route}`).resolves.toBeDefined();
      }
    },
  );

  it("gives every script its own debug identifier, registered when the script runs", async () => {
    const ids = new Set<string>();
    for (const name of await scripts()) {
      const code = await readFile(join(outDir, "assets", name), "utf8");
      const id = DEBUG_ID_SNIPPET.exec(code)?.[1];
      expect(id, name).toBeDefined();
      ids.add(id!);
    }
    expect(ids.size).toBe((await scripts()).length);
  });

  it("names the identifier of the script an error came from in its report", async () => {
    const [name] = await scripts();
    const code = await readFile(join(outDir, "assets", name), "utf8");
    const [snippet, id] = DEBUG_ID_SNIPPET.exec(code)!;
    const url = `${ORIGIN}/assets/${name}`;
    runInThisContext(snippet, { filename: url });
    const error = runInThisContext("new Error('boom')", { filename: url }) as Error;

    const sent: ErrorEvent[] = [];
    const options = errorReportOptions("https://0123456789abcdef0123456789abcdef@o1.ingest.example.test/1", "test", "test@1");
    const client = new BrowserClient({
      ...options,
      integrations: [],
      stackParser: defaultStackParser,
      transport: () => ({ send: async () => ({}), flush: async () => true }),
      beforeSend: (event, hint) => {
        const scrubbed = options.beforeSend!(event, hint) as ErrorEvent;
        sent.push(scrubbed);
        return null;
      },
    });
    const scope = new Scope();
    scope.setClient(client);
    client.init();
    scope.captureException(error);
    await client.flush(1000);

    expect(sent).toHaveLength(1);
    expect(sent[0].debug_meta?.images).toContainEqual(expect.objectContaining({ type: "sourcemap", code_file: url, debug_id: id }));
  });
});
