// The program built for the update tests: it asks 127.0.0.1 for its manifest and trusts a key made at build time.
// An install replaces the program file, so a file's sessions run a copy of it in a folder of its own; import this
// before app-session.mjs, which reads which program to run when it loads.
import { copyFileSync, mkdtempSync, readFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const fixture = path.join(root, "build/bin/update-e2e");
export const endpoint = new URL(readFileSync(path.join(fixture, "endpoint.txt"), "utf8").trim());
export const installDir = mkdtempSync(path.join(os.tmpdir(), "korvane-update-e2e-"));
export const program = path.join(installDir, "korvane-gym");
copyFileSync(path.join(fixture, "korvane-gym"), program);
process.env.KORVANE_GYM_BIN = program;
