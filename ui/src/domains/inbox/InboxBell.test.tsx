import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { InboxBell } from "./InboxBell";

afterEach(cleanup);

describe("InboxBell", () => {
  it.each([
    [0, null],
    [-2, null],
    [Number.NaN, null],
    [1, "1"],
    [99, "99"],
    [100, "99+"],
    [1500, "99+"],
  ])("a count of %s shows the badge %s", (count, badge) => {
    render(<InboxBell unreadCount={count} onClick={() => {}} />);
    const shown = screen.queryByTestId("inbox-badge");
    if (badge === null) expect(shown).toBeNull();
    else expect(shown).toHaveTextContent(badge);
  });

  it("is named with the unread count only when there is one, and opens on click", () => {
    const onClick = vi.fn();
    const { rerender } = render(<InboxBell unreadCount={0} onClick={onClick} />);
    expect(screen.getByRole("button", { name: "Open notifications" })).toHaveAttribute("title", "Open notifications");
    rerender(<InboxBell unreadCount={120} onClick={onClick} />);
    const bell = screen.getByRole("button", { name: "Open notifications, 120 unread" });
    fireEvent.click(bell);
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  it("uses the labels it is given", () => {
    render(<InboxBell unreadCount={2} labels={{ open: "Inbox", openUnread: (n) => `Inbox (${n})` }} onClick={() => {}} />);
    expect(screen.getByRole("button", { name: "Inbox (2)" })).toBeInTheDocument();
  });
});
