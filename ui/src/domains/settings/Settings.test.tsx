import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Gym, Membership, Profile } from "../../backend/mappers";
import { authStore } from "../../session/authStore";
import { gymStore, INITIAL_GYM_STATE } from "../../session/gym/gymStore";
import packageJson from "../../../package.json";
import Settings from "./Settings";

const profile: Profile = { id: "p-1", email: "ana@gym.test", fullName: "Ana Ruiz", notificationPrefs: {}, createdAt: "", updatedAt: "" };
const gym: Gym = {
  id: "g-1", name: "Forja Madrid", currency: "EUR", timezone: "Europe/Madrid", practitionersCanCollectPayments: false, isPublic: false,
  createdAt: "", updatedAt: "",
};
const membership = (role: string) =>
  ({ id: "m-1", gymId: gym.id, profileId: profile.id, role, status: "active", joinedAt: "", createdAt: "", updatedAt: "" }) as Membership;

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  // Outside the desktop host the sync status cannot read the local database; these tests do not need it.
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  authStore.setState({ profile });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  authStore.setState({ profile: null });
  gymStore.setState({ ...INITIAL_GYM_STATE });
});

const shownSections = () => [...document.querySelectorAll("[data-settings-section]")].map((el) => el.getAttribute("data-settings-section"));

describe("the settings screen", () => {
  it.each([
    ["an owner", "owner", ["profile", "security", "product", "notifications", "language", "appearance", "sync", "legal", "about", "transfer", "danger"]],
    ["an admin, for whom the transfer section renders nothing", "admin", ["profile", "security", "product", "notifications", "language", "appearance", "sync", "legal", "about", "danger"]],
    ["a practitioner", "practitioner", ["profile", "security", "product", "notifications", "language", "appearance", "sync", "legal", "about", "danger"]],
  ])("shows %s the sections in the fixed order", async (_label, role, sections) => {
    gymStore.setState({ ...INITIAL_GYM_STATE, gym, membership: membership(role) });
    render(<Settings />);
    expect(screen.getByRole("heading", { level: 1, name: "Settings" })).toBeInTheDocument();
    expect(shownSections()).toEqual(sections);
  });

  it("leaves out the gym section without an active gym", () => {
    render(<Settings />);
    expect(shownSections()).not.toContain("product");
  });

  it("shows the build's version in About", () => {
    render(<Settings />);
    expect(document.querySelector('[data-settings-section="about"]')).toHaveTextContent(`Version ${packageJson.version}`);
  });
});
