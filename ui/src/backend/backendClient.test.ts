import { afterEach, describe, expect, it, vi } from "vitest";
import { ScriptedBackend, fakeJwt } from "../../test/scriptedBackend";
import { createBackendClient, createOAuthClientFor } from "./backendClient";

afterEach(() => {
  vi.unstubAllEnvs();
  vi.resetModules();
  localStorage.clear();
});

const session = () => ({
  access_token: fakeJwt({ sub: "user-1", email: "a@b.c", role: "authenticated", exp: 4_102_444_800 }),
  refresh_token: "r1",
});

describe("build settings", () => {
  it.each([
    [{}, "http://127.0.0.1:54321", ""],
    [{ VITE_BACKEND_URL: " https://api.korvane.test ", VITE_BACKEND_ANON_KEY: "a.b.c" }, "https://api.korvane.test", "a.b.c"],
  ])("env %j", async (env, url, key) => {
    vi.stubEnv("VITE_BACKEND_URL", "");
    vi.stubEnv("VITE_BACKEND_ANON_KEY", "");
    for (const [name, value] of Object.entries(env)) vi.stubEnv(name, value);
    // The client imported above has already read the settings once; read them afresh.
    vi.resetModules();
    const settings = await import("./backendConfig");
    expect([settings.backendUrl, settings.backendAnonKey]).toEqual([url, key]);
  });
});

describe("clients", () => {
  it("the shared client keeps its session in the web view's storage and sends the anon key", async () => {
    const backend = new ScriptedBackend();
    const client = createBackendClient({ url: "http://backend.test", anonKey: "anon.key.jwt", fetch: backend.fetch });
    await client.auth.setSession(session());
    expect(Object.keys(localStorage).some((k) => localStorage.getItem(k)?.includes("r1"))).toBe(true);
    await client.from("gyms").select("id");
    const read = backend.requests.find((r) => r.path === "/rest/v1/gyms");
    expect(read?.headers.get("apikey")).toBe("anon.key.jwt");
    expect(read?.headers.get("authorization")).toBe(`Bearer ${session().access_token}`);
    client.auth.stopAutoRefresh();
  });

  it("the sign-in client uses a proof key and persists nothing", async () => {
    const backend = new ScriptedBackend();
    const client = createOAuthClientFor({ url: "http://backend.test", anonKey: "anon.key.jwt", fetch: backend.fetch });
    const { data, error } = await client.auth.signInWithOAuth({
      provider: "google",
      options: { redirectTo: "com.bramblewicks.korvane.gym.desktop://auth/callback", skipBrowserRedirect: true },
    });
    expect(error).toBeNull();
    const url = new URL(data.url!);
    expect(url.pathname).toBe("/auth/v1/authorize");
    expect(url.searchParams.get("code_challenge")).toBeTruthy();
    expect(url.searchParams.get("code_challenge_method")).toBe("s256");
    await client.auth.setSession(session());
    expect(Object.values(localStorage).some((v) => v.includes("r1"))).toBe(false);
  });

  it("a build without an anon key still makes a client", () => {
    expect(() => createBackendClient({ url: "http://backend.test", anonKey: "" })).not.toThrow();
  });
});
