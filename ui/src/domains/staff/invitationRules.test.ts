import { afterEach, describe, expect, it, vi } from "vitest";
import { isInviteExpired, toGymInvite } from "./gymInvite";
import { GymInviteError, inviteErrorKey, isFieldInviteError, toGymInviteError } from "./gymInviteErrors";
import { inviteLocale, inviteUrl } from "./inviteLinks";

afterEach(() => vi.restoreAllMocks());

describe("invitation links", () => {
  it.each([
    ["es-AR", "https://site.test/invite/abc"],
    ["es", "https://site.test/invite/abc"],
    ["it", "https://site.test/it/invite/abc"],
    ["it-IT", "https://site.test/it/invite/abc"],
    ["en-GB", "https://site.test/en/invite/abc"],
    ["fr", "https://site.test/en/invite/abc"],
    ["", "https://site.test/en/invite/abc"],
  ])("with the UI language %j the link is %s", (language, url) => {
    expect(inviteUrl("abc", inviteLocale(language), "https://site.test")).toBe(url);
  });

  it("percent-encodes the token and tolerates a trailing slash on the origin", () => {
    expect(inviteUrl("a/b c?d", "en", "https://site.test/")).toBe("https://site.test/en/invite/a%2Fb%20c%3Fd");
  });
});

describe("invitation refusals", () => {
  it.each([
    [{ message: "INVALID_EMAIL", code: "22023" }, "gymInvites.errors.invalidEmail", true],
    [{ message: " ALREADY_GYM_MEMBER " }, "gymInvites.errors.alreadyMember", true],
    [{ message: "INVITE_SEND_COOLDOWN" }, "gymInvites.errors.sendCooldown", false],
    [new Error("NOT_GYM_ADMIN"), "gymInvites.errors.notGymAdmin", false],
    [new GymInviteError("INVITE_NOT_FOUND"), "gymInvites.errors.notFound", false],
  ])("%o maps to %s", (error, key, onField) => {
    expect(inviteErrorKey(error)).toBe(key);
    expect(isFieldInviteError(error)).toBe(onField);
  });

  it.each([[{ message: "duplicate key value" }], [new Error("invalid_email")], ["INVALID_EMAIL"], [null]])(
    "an unknown failure %o is logged and shown as the generic error",
    (error) => {
      const logged = vi.spyOn(console, "error").mockImplementation(() => {});
      expect(toGymInviteError(error)).toBeUndefined();
      expect(inviteErrorKey(error)).toBe("errors.generic");
      expect(logged).toHaveBeenCalledWith("[gymInvites] unmapped failure:", error);
    },
  );

  it("keeps a known error as it is and names mapped ones", () => {
    const known = new GymInviteError("INVITE_EXPIRED");
    expect(toGymInviteError(known)).toBe(known);
    const mapped = toGymInviteError({ message: "INVITE_EXPIRED" });
    expect(mapped).toMatchObject({ name: "GymInviteError", code: "INVITE_EXPIRED", message: "INVITE_EXPIRED" });
  });
});

describe("invitation rows", () => {
  const row = { id: "i1", gym_id: "g1", email: "a@b.test", role: "trainer", token: "t", expires_at: "2026-03-10T10:00:00Z", created_at: "2026-03-03T10:00:00Z" };

  it("reads a row of a known role", () => {
    expect(toGymInvite(row)).toEqual({ id: "i1", gymId: "g1", email: "a@b.test", role: "trainer", token: "t", expiresAt: row.expires_at, createdAt: row.created_at });
  });

  it("hides a row of any other role with a warning that names it", () => {
    const warned = vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(toGymInvite({ ...row, role: "owner" })).toBeNull();
    expect(warned).toHaveBeenCalledWith("[inviteStore] invite", "i1", "has unsupported role", '"owner"', "— hidden");
  });

  it.each([
    ["2026-03-10T09:59:59Z", true],
    ["2026-03-10T10:00:00Z", true],
    ["2026-03-10T10:00:01Z", false],
    ["not a date", true],
  ])("an invitation expiring at %s is expired at 10:00: %s", (expiresAt, expired) => {
    expect(isInviteExpired({ expiresAt }, Date.parse("2026-03-10T10:00:00Z"))).toBe(expired);
  });
});
