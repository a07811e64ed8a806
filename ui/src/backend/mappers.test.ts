import { describe, expect, it } from "vitest";
import { mapServerGym, mapServerMembership, mapServerProfile } from "./mappers";

describe("mapServerProfile", () => {
  const row = {
    id: "u1",
    email: "a@b.c",
    full_name: "Ana",
    role: "trainer",
    avatar_url: "https://x/a.png?v=1",
    phone: null,
    language: "es",
    notification_prefs: { dues_due: false },
    created_at: "2024-01-01T00:00:00+00:00",
    updated_at: "2024-02-01T00:00:00+00:00",
  };

  it("copies every column to its field, server instants untouched", () => {
    expect(mapServerProfile(row)).toEqual({
      id: "u1",
      email: "a@b.c",
      fullName: "Ana",
      role: "trainer",
      avatarUrl: "https://x/a.png?v=1",
      phone: undefined,
      language: "es",
      notificationPrefs: { dues_due: false },
      createdAt: "2024-01-01T00:00:00+00:00",
      updatedAt: "2024-02-01T00:00:00+00:00",
    });
  });

  it("reads null preferences as an empty map and keeps an empty role as it is", () => {
    const mapped = mapServerProfile({ ...row, notification_prefs: null, role: "" });
    expect(mapped.notificationPrefs).toEqual({});
    expect(mapped.role).toBe("");
  });
});

describe("mapServerGym", () => {
  const row = {
    id: "g1",
    name: " Iron ",
    slug: "iron",
    description: null,
    logo_url: null,
    address: "Calle 1",
    city: "Rosario",
    country: "AR",
    phone: null,
    email: "gym@x.y",
    currency: "ARS",
    timezone: "Europe/Rome",
    practitioners_can_collect_payments: true,
    is_public: false,
    created_at: "c",
    updated_at: "u",
  };

  it.each([
    ["as sent", {}, { timezone: "Europe/Rome", practitionersCanCollectPayments: true }],
    ["null timezone and flag", { timezone: null, practitioners_can_collect_payments: null }, { timezone: undefined, practitionersCanCollectPayments: false }],
  ])("%s", (_label, patch, expected) => {
    const gym = mapServerGym({ ...row, ...patch });
    expect(gym).toMatchObject(expected);
    expect(gym).toMatchObject({ id: "g1", name: " Iron ", currency: "ARS", isPublic: false, city: "Rosario", address: "Calle 1" });
  });
});

describe("mapServerMembership", () => {
  it("copies fields unchanged; a null expiry is absent", () => {
    expect(
      mapServerMembership({
        id: "m1",
        gym_id: "g1",
        profile_id: "u1",
        role: "admin",
        status: "invited",
        joined_at: "2024-03-01T10:00:00.123+00:00",
        expires_at: null,
        created_at: "c",
        updated_at: "u",
      }),
    ).toEqual({
      id: "m1",
      gymId: "g1",
      profileId: "u1",
      role: "admin",
      status: "invited",
      joinedAt: "2024-03-01T10:00:00.123+00:00",
      expiresAt: undefined,
      createdAt: "c",
      updatedAt: "u",
    });
  });
});
