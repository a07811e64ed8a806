import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { authStore } from "../../session/authStore";
import type { Profile } from "../../backend/mappers";
import { i18n } from "../../i18n";
import { initializeDatabase } from "../../lib/db";
import { clientStore } from "../members/memberStore";
import { filterMembersByStatus } from "../members/filterMembersByStatus";
import { InboxBell } from "./InboxBell";
import { InboxDrawer } from "./InboxDrawer";
import { inboxStore, resetInbox, useInboxStore } from "./inboxStore";
import * as tables from "./inboxTables";

useFreshLocalDatabase();

const profile: Profile = { id: "p-1", email: "ana@gym.test", fullName: "Ana Ruiz", notificationPrefs: {}, createdAt: "", updatedAt: "" };
const HOUR = 3_600_000;

beforeAll(async () => {
  await initializeDatabase();
});

async function seedInbox(rows: { id: string; type: string; data: Record<string, unknown>; hoursAgo: number }[]) {
  for (const row of rows) {
    await tables.insertInboxNotification({ id: row.id, userId: profile.id, type: row.type, data: row.data, receivedAt: Date.now() - row.hoursAgo * HOUR });
  }
  await inboxStore.getState().load(profile.id);
}

beforeEach(async () => {
  resetInbox();
  await tables.wipeInboxTables();
  authStore.setState({ profile, isAuthenticated: true });
  clientStore.getState().setFilter({ search: "ana", status: "overdue" });
});
afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  await act(() => i18n.changeLanguage("en"));
});
afterAll(() => resetInbox());

function Location() {
  return <p data-testid="location">{useLocation().pathname}</p>;
}

function Shell() {
  const [open, setOpen] = useState(false);
  const unread = useInboxStore((s) => s.unreadCount);
  return (
    <>
      <InboxBell unreadCount={unread} onClick={() => setOpen(true)} />
      <InboxDrawer isOpen={open} onClose={() => setOpen(false)} onMemberStatusFilter={filterMembersByStatus} />
      <Location />
    </>
  );
}

function renderShell() {
  render(
    <MemoryRouter initialEntries={["/"]}>
      <Routes>
        <Route path="*" element={<Shell />} />
      </Routes>
    </MemoryRouter>,
  );
}

const openDrawer = (name: RegExp | string = /^Open notifications/) => fireEvent.click(screen.getByRole("button", { name }));

async function storedReadState(): Promise<Record<string, boolean>> {
  const rows = await tables.listInboxNotifications(profile.id);
  return Object.fromEntries(rows.map((row) => [row.id, row.readAt !== null]));
}

describe("InboxDrawer", () => {
  it("opening a membership request marks it read, filters members to pending and goes to /clients", async () => {
    await seedInbox([
      { id: "req", type: "membership_request", data: { memberName: "Luis", gymName: "Iron Temple" }, hoursAgo: 1 },
      { id: "fin", type: "finance_weekly_summary", data: {}, hoursAgo: 2 },
    ]);
    renderShell();
    openDrawer("Open notifications, 2 unread");
    expect(screen.getByRole("dialog", { name: "Notifications" })).toBeInTheDocument();

    fireEvent.click(screen.getByRole("button", { name: /New membership request/ }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByTestId("location")).toHaveTextContent("/clients");
    expect(clientStore.getState().filter).toEqual({ search: "", status: "pending" });
    await waitFor(async () => expect(await storedReadState()).toEqual({ req: true, fin: false }));
    expect(screen.getByRole("button", { name: "Open notifications, 1 unread" })).toBeInTheDocument();
  });

  it("renders the stored payloads in the current language and leaves the member filter alone for other targets", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2026, 2, 10, 1, 0));
    await seedInbox([{ id: "staff", type: "staff_invite_accepted", data: { staffName: "Marta", role: "trainer", gymName: "Iron Temple" }, hoursAgo: 5 }]);
    renderShell();
    openDrawer();
    expect(screen.getByRole("button", { name: /Marta joined Iron Temple as trainer/ })).toHaveTextContent("yesterday");

    await act(() => i18n.changeLanguage("es"));
    expect(screen.getByRole("dialog", { name: "Notificaciones" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: /Invitación de personal aceptada/ }));
    expect(screen.getByTestId("location")).toHaveTextContent("/staff");
    expect(clientStore.getState().filter).toEqual({ search: "ana", status: "overdue" });
  });

  it("marks every entry read, in memory and on disk", async () => {
    await seedInbox([
      { id: "a", type: "class_capacity_full", data: { className: "Spin" }, hoursAgo: 1 },
      { id: "b", type: "service_booked", data: {}, hoursAgo: 100 },
    ]);
    renderShell();
    openDrawer();
    expect(screen.getByText("2 unread")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Mark all read" }));
    await waitFor(() => expect(screen.getByText("0 unread")).toBeInTheDocument());
    expect(screen.getByRole("button", { name: "Mark all read" })).toBeDisabled();
    expect(await storedReadState()).toEqual({ a: true, b: true });
  });

  it("without a signed-in profile it neither marks anything read nor allows mark-all, but still navigates", async () => {
    await seedInbox([{ id: "svc", type: "service_cancelled", data: {}, hoursAgo: 1 }]);
    authStore.setState({ profile: null });
    const markRead = vi.spyOn(inboxStore.getState(), "markRead");
    renderShell();
    openDrawer();
    expect(screen.getByRole("button", { name: "Mark all read" })).toBeDisabled();
    fireEvent.click(screen.getByRole("button", { name: /Booking cancelled/ }));
    expect(screen.getByTestId("location")).toHaveTextContent("/agenda");
    expect(markRead).not.toHaveBeenCalled();
    expect(await storedReadState()).toEqual({ svc: false });
  });

  it("takes focus when it opens and gives it back to the bell on Escape", async () => {
    await seedInbox([]);
    renderShell();
    const bell = screen.getByRole("button", { name: "Open notifications" });
    bell.focus();
    fireEvent.click(bell);
    const dialog = screen.getByRole("dialog", { name: "Notifications" });
    await waitFor(() => expect(dialog.contains(document.activeElement)).toBe(true));
    expect(screen.getByText(/No notifications yet/)).toBeInTheDocument();
    fireEvent.keyDown(document.activeElement ?? dialog, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(bell).toHaveFocus());
  });
});
