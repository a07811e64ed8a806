import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DisplayedInboxEntry } from "./groupInboxEntries";
import { InboxList, type InboxListLabels, type InboxListProps } from "./InboxList";

afterEach(cleanup);

const labels: InboxListLabels = {
  all: "All",
  unread: "Unread",
  markAllRead: "Mark all read",
  unreadCount: (count) => `${count} unread`,
  today: "Today",
  earlier: "Earlier",
  empty: "Nothing here",
  allCaughtUp: "All caught up",
  unreadMarker: "(unread)",
  filterLabel: "Filter",
};

const now = new Date(2026, 2, 10, 9, 0).getTime();
const entry = (id: string, hoursAgo: number, read: boolean): DisplayedInboxEntry => ({
  id,
  title: `Title ${id}`,
  body: `Body ${id}`,
  receivedAt: now - hoursAgo * 3_600_000,
  readAt: read ? now : null,
});

function renderList(props: Partial<InboxListProps> = {}) {
  const handlers = { onOpen: vi.fn(), onMarkAllRead: vi.fn() };
  render(<InboxList entries={[]} labels={labels} formatTime={(t) => `t${t}`} now={now} {...handlers} {...props} />);
  return handlers;
}

const markAll = () => screen.getByRole("button", { name: "Mark all read" });
const pickFilter = (name: string) => fireEvent.click(within(screen.getByRole("radiogroup", { name: "Filter" })).getByRole("radio", { name }));

describe("InboxList", () => {
  it("shows the empty text under either filter when there are no entries", () => {
    renderList();
    expect(screen.getByText("Nothing here")).toBeInTheDocument();
    pickFilter("Unread");
    expect(screen.getByText("Nothing here")).toBeInTheDocument();
    expect(markAll()).toBeDisabled();
  });

  it("with only read entries, Unread shows all caught up and mark-all stays disabled", () => {
    renderList({ entries: [entry("a", 1, true), entry("b", 30, true)] });
    expect(screen.getByText("0 unread")).toBeInTheDocument();
    expect(markAll()).toBeDisabled();
    pickFilter("Unread");
    expect(screen.getByText("All caught up")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /Title/ })).toBeNull();
  });

  it("groups into Today and Earlier, marks unread entries for screen readers and opens the clicked one", () => {
    const entries = [entry("fresh", 2, false), entry("seen", 30, true), entry("stale", 50, false)];
    const { onOpen } = renderList({ entries });
    expect(screen.getByRole("radio", { name: "All" })).toBeChecked();
    expect(screen.getByText("2 unread")).toBeInTheDocument();

    const titles = (region: string) =>
      within(screen.getByRole("region", { name: region })).getAllByRole("button").map((b) => b.textContent);
    expect(titles("Today")).toEqual([`Title fresht${entries[0].receivedAt}Body fresh(unread)`]);
    expect(titles("Earlier")).toEqual([
      `Title seent${entries[1].receivedAt}Body seen`,
      `Title stalet${entries[2].receivedAt}Body stale(unread)`,
    ]);

    fireEvent.click(screen.getByRole("button", { name: /Title stale/ }));
    expect(onOpen).toHaveBeenCalledWith(entries[2]);

    pickFilter("Unread");
    expect(screen.queryByRole("button", { name: /Title seen/ })).toBeNull();
    expect(titles("Earlier")).toHaveLength(1);
  });

  it("marks all read only when there is something unread and marking is allowed", () => {
    const entries = [entry("a", 1, false)];
    const { onMarkAllRead } = renderList({ entries });
    fireEvent.click(markAll());
    expect(onMarkAllRead).toHaveBeenCalledTimes(1);
    cleanup();
    renderList({ entries, canMarkAllRead: false });
    expect(markAll()).toBeDisabled();
  });
});
