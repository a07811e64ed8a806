import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import type { ProfilePatch } from "../../session/authStore";
import { NotificationsSection } from "./NotificationsSection";

let updateProfile: Mock<(patch: ProfilePatch) => Promise<void>>;
beforeEach(() => {
  updateProfile = vi.fn(async () => {});
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const headings = () => screen.getAllByRole("heading", { level: 3 }).map((h) => h.textContent);

describe("which groups a role sees", () => {
  it.each([
    ["owner", ["Email", "Gym alerts", "Service bookings"]],
    ["admin", ["Email", "Gym alerts", "Service bookings"]],
    ["practitioner", ["Email", "Service bookings"]],
    ["client", ["Email"]],
  ])("a %s", (role, groups) => {
    render(<NotificationsSection prefs={{}} role={role} updateProfile={updateProfile} />);
    expect(headings()).toEqual(groups);
  });
});

describe("the switches", () => {
  it("start from the defaults: product updates off, everything else on", () => {
    render(<NotificationsSection prefs={{}} role="owner" updateProfile={updateProfile} />);
    const labels = [
      "Product updates and tips", "Class schedule reminders", "Weekly gym summary", "New membership requests", "Staff invite accepted",
      "Class at capacity", "Weekly finance summary", "New bookings", "Cancelled bookings",
    ];
    expect(screen.getAllByRole("switch")).toHaveLength(labels.length);
    const states = labels.map((name) => [name, screen.getByRole("switch", { name }).getAttribute("aria-checked")]);
    expect(states).toEqual(labels.map((name) => [name, name === "Product updates and tips" ? "false" : "true"]));
  });

  it("save the whole map with the flipped key and say so", async () => {
    render(<NotificationsSection prefs={{ service_booked: false }} role="practitioner" updateProfile={updateProfile} />);
    fireEvent.click(screen.getByRole("switch", { name: "Product updates and tips" }));
    expect(screen.getByRole("switch", { name: "Product updates and tips" })).toHaveAttribute("aria-checked", "true");
    await screen.findByText("Preferences saved.");
    expect(updateProfile).toHaveBeenCalledExactlyOnceWith({ notification_prefs: { service_booked: false, email_marketing: true } });
  });

  it("turn a service type off, and stay where the click put them when saving fails", async () => {
    updateProfile.mockRejectedValueOnce(new Error("offline"));
    render(<NotificationsSection prefs={{}} role="admin" updateProfile={updateProfile} />);
    fireEvent.click(screen.getByRole("switch", { name: "Cancelled bookings" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Something went wrong. Please try again.");
    expect(updateProfile).toHaveBeenCalledWith({ notification_prefs: { service_cancelled: false } });
    await waitFor(() => expect(screen.getByRole("switch", { name: "Cancelled bookings" })).toBeEnabled());
    expect(screen.getByRole("switch", { name: "Cancelled bookings" })).toHaveAttribute("aria-checked", "false");
  });
});
