import { afterEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { i18n } from "../i18n";
import { ConfirmModal } from "./ConfirmModal";
import { Modal } from "./Modal";
import { SideDrawer } from "./SideDrawer";

afterEach(async () => {
  cleanup();
  await act(() => i18n.changeLanguage("en"));
});

function StackedDialogs() {
  const [dialogOpen, setDialogOpen] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);
  return (
    <>
      <button onClick={() => setDialogOpen(true)}>Open dialog</button>
      <input aria-label="Page field" />
      <Modal
        isOpen={dialogOpen}
        onClose={() => setDialogOpen(false)}
        title="Edit member"
        footer={<button onClick={() => setConfirmOpen(true)}>Delete member</button>}
      >
        <input aria-label="Name" />
        <input aria-label="Phone" />
      </Modal>
      <ConfirmModal
        isOpen={confirmOpen}
        title="Delete?"
        message="This cannot be undone."
        onConfirm={() => setConfirmOpen(false)}
        onClose={() => setConfirmOpen(false)}
      />
    </>
  );
}

describe("stacked dialogs", () => {
  it("Escape closes only the top-most; a second Escape closes the dialog below", async () => {
    const user = userEvent.setup();
    render(<StackedDialogs />);
    await user.click(screen.getByText("Open dialog"));
    await user.click(screen.getByText("Delete member"));
    expect(screen.getAllByRole("dialog")).toHaveLength(2);

    await user.keyboard("{Escape}");
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    expect(screen.getByRole("dialog", { name: "Edit member" })).toBeInTheDocument();

    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("Tab cycles inside the top-most dialog only, and focus goes back step by step on close", async () => {
    const user = userEvent.setup();
    render(<StackedDialogs />);
    const opener = screen.getByText("Open dialog");
    await user.click(opener);
    const dialog = screen.getByRole("dialog", { name: "Edit member" });
    // Focus starts on the first focusable element: the close button.
    expect(dialog.contains(document.activeElement)).toBe(true);

    const deleteButton = screen.getByText("Delete member");
    await user.click(deleteButton);
    const confirm = screen.getByRole("dialog", { name: "Delete?" });
    const buttons = Array.from(confirm.querySelectorAll("button"));
    expect(document.activeElement).toBe(buttons[0]);

    for (let i = 0; i < buttons.length * 2; i += 1) {
      await user.tab();
      expect(confirm.contains(document.activeElement)).toBe(true);
    }
    buttons[0].focus();
    await user.tab({ shift: true });
    expect(document.activeElement).toBe(buttons[buttons.length - 1]);
    await user.tab();
    expect(document.activeElement).toBe(buttons[0]);

    await user.keyboard("{Escape}");
    expect(document.activeElement).toBe(deleteButton);
    await user.keyboard("{Escape}");
    expect(document.activeElement).toBe(opener);
  });

  it("keeps the page scroll locked until the last locking dialog closes; a drawer never locks", async () => {
    const user = userEvent.setup();
    function Page() {
      const [drawer, setDrawer] = useState(false);
      return (
        <>
          <StackedDialogs />
          <button onClick={() => setDrawer(true)}>Open drawer</button>
          <SideDrawer isOpen={drawer} onClose={() => setDrawer(false)} title="Inbox">
            <p>nothing</p>
          </SideDrawer>
        </>
      );
    }
    render(<Page />);
    await user.click(screen.getByText("Open drawer"));
    expect(document.body.style.overflow).toBe("");
    await user.keyboard("{Escape}");

    await user.click(screen.getByText("Open dialog"));
    expect(document.body.style.overflow).toBe("hidden");
    await user.click(screen.getByText("Delete member"));
    await user.keyboard("{Escape}");
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    expect(document.body.style.overflow).toBe("hidden");
    await user.keyboard("{Escape}");
    expect(document.body.style.overflow).toBe("");
  });
});

describe("Modal", () => {
  it("without a title has no close button, and Escape and the backdrop still close it", async () => {
    const user = userEvent.setup();
    function Untitled() {
      const [open, setOpen] = useState(true);
      return (
        <>
          <button onClick={() => setOpen(true)}>Reopen</button>
          <Modal isOpen={open} onClose={() => setOpen(false)}>
            <p>Just text</p>
          </Modal>
        </>
      );
    }
    render(<Untitled />);
    const dialog = screen.getByRole("dialog");
    expect(screen.queryByRole("button", { name: "Close" })).toBeNull();
    // Nothing focusable inside: Tab keeps focus on the dialog itself.
    expect(document.activeElement).toBe(dialog);
    await user.tab();
    expect(document.activeElement).toBe(dialog);

    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    await user.click(screen.getByText("Reopen"));
    await user.click(screen.getByTestId("modal-backdrop"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("returns focus to the newest element still present when the opener is gone", async () => {
    const user = userEvent.setup();
    function Rows() {
      const [rows, setRows] = useState(["a", "b"]);
      const [open, setOpen] = useState<string | null>(null);
      return (
        <>
          <input aria-label="Search" />
          {rows.map((row) => (
            <button key={row} onClick={() => setOpen(row)}>
              Delete {row}
            </button>
          ))}
          <ConfirmModal
            isOpen={open !== null}
            title="Delete row"
            message="Sure?"
            onConfirm={() => {
              setRows((current) => current.filter((row) => row !== open));
              setOpen(null);
            }}
            onClose={() => setOpen(null)}
          />
        </>
      );
    }
    render(<Rows />);
    await user.click(screen.getByLabelText("Search"));
    await user.click(screen.getByText("Delete b"));
    await user.click(screen.getByRole("button", { name: "Confirm" }));
    expect(screen.queryByText("Delete b")).toBeNull();
    expect(document.activeElement).toBe(screen.getByLabelText("Search"));
  });

  it("labels the close buttons of dialogs and drawers in the current language", async () => {
    await act(() => i18n.changeLanguage("es"));
    render(
      <>
        <Modal isOpen onClose={() => {}} title="Título">
          x
        </Modal>
        <SideDrawer isOpen onClose={() => {}} title="Bandeja">
          y
        </SideDrawer>
      </>,
    );
    expect(screen.getAllByRole("button", { name: "Cerrar" })).toHaveLength(2);
  });
});

describe("ConfirmModal", () => {
  it("disables cancel while loading but still closes by Escape", async () => {
    const user = userEvent.setup();
    let closed = 0;
    render(
      <ConfirmModal isOpen loading title="Remove" message="Sure?" onConfirm={() => {}} onClose={() => (closed += 1)} />,
    );
    expect(screen.getByRole("button", { name: "Cancel" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Confirm" })).toHaveAttribute("aria-busy", "true");
    await user.keyboard("{Escape}");
    expect(closed).toBe(1);
  });
});

describe("SideDrawer", () => {
  it("is closed by Escape only when on top, and labels its close button", async () => {
    const user = userEvent.setup();
    function DrawerWithDialog() {
      const [dialog, setDialog] = useState(false);
      const [drawer, setDrawer] = useState(true);
      return (
        <SideDrawer isOpen={drawer} onClose={() => setDrawer(false)} title="Class" subtitle="Monday" closeLabel="Close drawer">
          <button onClick={() => setDialog(true)}>Book</button>
          <Modal isOpen={dialog} onClose={() => setDialog(false)} title="Booking">
            <input aria-label="Member" />
          </Modal>
        </SideDrawer>
      );
    }
    render(<DrawerWithDialog />);
    expect(screen.getByRole("button", { name: "Close drawer" })).toBeInTheDocument();
    await user.click(screen.getByText("Book"));
    await user.keyboard("{Escape}");
    expect(screen.getByRole("dialog", { name: "Class" })).toBeInTheDocument();
    expect(screen.queryByRole("dialog", { name: "Booking" })).toBeNull();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("SideDrawer slide", () => {
  it("slides in from the edge and then keeps no transform, on the first opening as on later ones", async () => {
    function Toggle() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button onClick={() => setOpen((v) => !v)}>Toggle</button>
          <SideDrawer isOpen={open} onClose={() => setOpen(false)} title="Sync">
            <p>body</p>
          </SideDrawer>
        </>
      );
    }
    const user = userEvent.setup();
    render(<Toggle />);
    for (let opening = 1; opening <= 2; opening += 1) {
      await user.click(screen.getByText("Toggle"));
      const panel = screen.getByRole("dialog", { name: "Sync" });
      expect(panel.className).toMatch(/translate-x-full|translate-x-0/);
      await vi.waitFor(() => expect(panel.className).not.toMatch(/translate-x/), { timeout: 2000 });
      await user.keyboard("{Escape}");
    }
  });
});

describe("a dialog taller than the window", () => {
  function CategoryManager() {
    const [failed, setFailed] = useState(false);
    return (
      <Modal isOpen onClose={() => {}} title="Categories" footer={<button onClick={() => setFailed(true)}>Save</button>}>
        {Array.from({ length: 12 }, (_, i) => (
          <input key={i} aria-label={`Category ${i + 1}`} />
        ))}
        {failed && <p role="alert">The name is already used.</p>}
      </Modal>
    );
  }

  it("scrolls only its body, so the title, close button and actions stay outside the scrolled part", () => {
    render(<CategoryManager />);
    const body = screen.getByTestId("modal-body");
    expect(body).toHaveClass("overflow-y-auto");
    expect(screen.getByRole("dialog")).toHaveClass("max-h-full");
    for (const kept of [screen.getByRole("heading", { name: "Categories" }), screen.getByRole("button", { name: "Close" }), screen.getByRole("button", { name: "Save" })]) {
      expect(body.contains(kept)).toBe(false);
    }
    expect(body.contains(screen.getByLabelText("Category 12"))).toBe(true);
  });

  it("brings an error that appears in the body into view", async () => {
    const scrolled: Element[] = [];
    // jsdom lays nothing out and has no scrollIntoView of its own.
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this);
    };
    try {
      const user = userEvent.setup();
      render(<CategoryManager />);
      await user.click(screen.getByRole("button", { name: "Save" }));
      await vi.waitFor(() => expect(scrolled).toContain(screen.getByRole("alert")));
    } finally {
      delete (Element.prototype as Partial<Element>).scrollIntoView;
    }
  });
});
