// A local backend for one end-to-end file: its own folder, on the address the built front-end talks to.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import net from "node:net";
import path from "node:path";

import { root } from "./app-session.mjs";
import { waitFor } from "./page.mjs";

// The front-end is built against this port (the Makefile passes the same variable to its build) and the default
// backend's key (.local/backend.env). The cluster listens on no TCP port: its number only names its socket.
export const BACKEND_PORT = Number(process.env.KORVANE_BACKEND_PORT || 54321);
const PG_PORT = BACKEND_PORT + 1;
export const BACKEND_URL = `http://127.0.0.1:${BACKEND_PORT}`;

function portInUse(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });
}

/** The backend in `.local/<name>`, with the same key as the default one. */
export function e2eBackend(name) {
  const dir = path.join(root, ".local", name);
  const script = (command) =>
    execFileSync(path.join(root, "scripts", "local-backend"), [command], {
      env: { ...process.env, KORVANE_BACKEND_DIR: dir, KORVANE_BACKEND_PORT: String(BACKEND_PORT), KORVANE_PG_PORT: String(PG_PORT), KORVANE_PG_FAST: "1" },
      stdio: ["ignore", "ignore", "inherit"],
    });
  const anonKey = () => /BACKEND_ANON_KEY=(.*)/.exec(readFileSync(path.join(dir, "backend.env"), "utf8"))[1].trim();

  return {
    dir,
    url: BACKEND_URL,
    /** Waits for the shared port (another file's backend may still be stopping), then starts afresh. */
    async start() {
      await waitFor(async () => !(await portInUse(BACKEND_PORT)), `port ${BACKEND_PORT} to be free`, 300_000);
      rmSync(dir, { recursive: true, force: true });
      mkdirSync(dir, { recursive: true });
      copyFileSync(path.join(root, ".local", "backend.env"), path.join(dir, "backend.env"));
      script("start");
    },
    /** Starts it again as it was left, as after an outage. */
    resume() {
      script("start");
    },
    stop() {
      script("stop");
    },
    /** Stops it and removes its folder. */
    remove() {
      try {
        script("stop");
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    },
    /** Runs a statement as the server itself; answers its output. */
    sql(statement) {
      return execFileSync(
        "/usr/lib/postgresql/15/bin/psql",
        ["-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-h", path.join(dir, "run"), "-p", String(PG_PORT), "-U", "postgres", "-d", "korvane", "-c", statement],
        { encoding: "utf8" },
      ).trim();
    },
    anonKey,
    /** A POST to the backend with the anon key (and a user's token); answers the parsed body. */
    async rest(pathname, { token, body }) {
      const response = await fetch(`${BACKEND_URL}${pathname}`, {
        method: "POST",
        headers: { apikey: anonKey(), "Content-Type": "application/json", ...(token ? { Authorization: `Bearer ${token}` } : {}) },
        body: JSON.stringify(body),
      });
      const text = await response.text();
      assert.ok(response.ok, `${pathname}: ${response.status} ${text}`);
      return text === "" ? null : JSON.parse(text);
    },
    /** A new account, with the profile role the app's own sign-up always sends; answers its id and access token. */
    async signUp(email, password, fullName, role = "trainer") {
      const session = await this.rest("/auth/v1/signup", { body: { email, password, data: { full_name: fullName, role } } });
      return { id: session.user.id, email, token: session.access_token };
    },
    /** A gym owned by `owner`, made as the app's create-gym screen makes it; answers its id. */
    createGym(owner, name = "Iron Yard") {
      const slug = `${name.split(" ")[0].toLowerCase()}-${Date.now()}`;
      return this.rest("/rest/v1/rpc/create_gym", {
        token: owner.token,
        body: { p_name: name, p_slug: slug, p_is_public: false, p_currency: "EUR" },
      });
    },
    /** A membership as joining or an accepted invitation leaves it. */
    addMembership(gymId, profileId, role = "client", status = "active") {
      this.sql(`insert into public.gym_memberships (gym_id, profile_id, role, status) values ('${gymId}', '${profileId}', '${role}', '${status}')`);
    },
  };
}
