import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Plus, Users } from "lucide-react";
import { i18n } from "../i18n";
import { Button } from "./Button";
import { Card } from "./Card";
import { joinClassNames } from "./classNames";
import { EmptyState } from "./EmptyState";
import { Skeleton } from "./Skeleton";
import { Spinner } from "./Spinner";
import { StatusChip } from "./StatusChip";
import { UserAvatar } from "./UserAvatar";

afterEach(async () => {
  cleanup();
  await act(() => i18n.changeLanguage("en"));
});

describe("Button", () => {
  it("cannot be clicked while loading even when not disabled, and shows the spinner instead of its icon", async () => {
    const user = userEvent.setup();
    const onClick = vi.fn();
    render(
      <Button loading icon={<Plus data-testid="icon" />} onClick={onClick}>
        Save
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Save" });
    await user.click(button);
    expect(onClick).not.toHaveBeenCalled();
    expect(button).toBeDisabled();
    expect(button).toHaveAttribute("aria-busy", "true");
    expect(screen.queryByTestId("icon")).toBeNull();
    expect(screen.getByTestId("button-spinner")).toBeInTheDocument();
  });

  it("never submits a form unless told", async () => {
    const user = userEvent.setup();
    const onSubmit = vi.fn((event: { preventDefault(): void }) => event.preventDefault());
    render(
      <form onSubmit={onSubmit}>
        <Button>Plain</Button>
        <Button type="submit">Send</Button>
      </form>,
    );
    await user.click(screen.getByText("Plain"));
    expect(onSubmit).not.toHaveBeenCalled();
    await user.click(screen.getByText("Send"));
    expect(onSubmit).toHaveBeenCalledTimes(1);
  });
});

describe("Card", () => {
  it("with onClick is a keyboard-reachable button activated by Enter and Space", async () => {
    const user = userEvent.setup();
    const onClick = vi.fn();
    render(<Card onClick={onClick}>Body</Card>);
    await user.tab();
    const card = screen.getByRole("button");
    expect(document.activeElement).toBe(card);
    await user.keyboard("{Enter}");
    await user.keyboard(" ");
    expect(onClick).toHaveBeenCalledTimes(2);
  });

  it("without onClick is not focusable", async () => {
    const user = userEvent.setup();
    render(<Card>Body</Card>);
    await user.tab();
    expect(document.activeElement).toBe(document.body);
  });

  it.each([
    ["header alone", { header: "Title" }, false],
    ["header with body", { header: "Title", children: "Body" }, true],
    ["header with footer", { header: "Title", footer: "Foot" }, true],
    ["header with false as body", { header: "Title", children: false }, false],
  ])("%s: divider under the header is %s", (_name, props, divided) => {
    const { container } = render(<Card {...props} />);
    const header = container.querySelector('[data-card-section="header"]')!;
    expect(header.className.includes("border-b")).toBe(divided);
    expect(container.querySelector('[data-card-section="body"]') !== null).toBe("children" in props && props.children !== false);
  });
});

describe("StatusChip", () => {
  it.each([
    ["active", undefined, "Active", "success"],
    ["upToDate", undefined, "Up to date", "success"],
    ["pending", undefined, "Pending", "warning"],
    ["dueToday", undefined, "Due today", "warning"],
    ["overdue", undefined, "Overdue", "danger"],
    ["overdue", "$1,500", "Overdue · $1,500", "danger"],
    ["paused", "$3", "Paused", "neutral"],
    ["inactive", undefined, "Inactive", "neutral"],
    ["noPlan", undefined, "No plan", "neutral"],
  ] as const)("%s with owed label %s reads %s", (status, owed, text, variant) => {
    render(<StatusChip status={status} owedLabel={owed} />);
    expect(screen.getByText(text)).toHaveAttribute("data-variant", variant);
  });
});

describe("UserAvatar", () => {
  it("shows the upper-case first letter of the e-mail when the name is blank", () => {
    render(<UserAvatar profile={{ fullName: "   ", email: "zoe@gym.io" }} />);
    expect(screen.getByRole("img", { name: "zoe@gym.io" })).toHaveTextContent("Z");
  });

  it("shows the picture with the trimmed name as its text", () => {
    render(<UserAvatar profile={{ fullName: " Ana Ruiz ", email: "a@b.c", avatarUrl: "https://x/a.png" }} size="lg" />);
    expect(screen.getByRole("img", { name: "Ana Ruiz" })).toHaveAttribute("src", "https://x/a.png");
  });
});

describe("Skeleton, Spinner, EmptyState", () => {
  it("draws count blocks hidden from assistive technology", () => {
    const { container } = render(<Skeleton count={3} variant="card" />);
    const blocks = container.querySelectorAll('[data-skeleton="card"]');
    expect(blocks).toHaveLength(3);
    blocks.forEach((block) => expect(block).toHaveAttribute("aria-hidden", "true"));
  });

  it("labels the spinner in the current language", async () => {
    await act(() => i18n.changeLanguage("it"));
    render(<Spinner />);
    expect(screen.getByRole("status", { name: "Caricamento..." })).toBeInTheDocument();
  });

  it("offers its actions as buttons", async () => {
    const user = userEvent.setup();
    const add = vi.fn();
    const importFn = vi.fn();
    render(
      <EmptyState
        icon={Users}
        title="No members"
        description="Add your first member."
        action={{ label: "Add member", onClick: add }}
        secondaryAction={{ label: "Import", onClick: importFn }}
      />,
    );
    await user.click(screen.getByRole("button", { name: "Add member" }));
    await user.click(screen.getByRole("button", { name: "Import" }));
    expect(add).toHaveBeenCalledTimes(1);
    expect(importFn).toHaveBeenCalledTimes(1);
  });
});

describe("joinClassNames", () => {
  it("keeps the present names in order, the caller's last", () => {
    expect(joinClassNames("a", false, undefined, null, "", "b")).toBe("a b");
  });
});
