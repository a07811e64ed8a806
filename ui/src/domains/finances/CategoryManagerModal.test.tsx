import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CategoryManagerModal, type CategoryManagerModalProps } from "./CategoryManagerModal";
import { DuplicateFinanceCategoryNameError, type FinanceCategory } from "./financeModel";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function category(id: string, values: Partial<FinanceCategory> = {}): FinanceCategory {
  return { id, gymId: "g", name: id, type: "income", isDefault: false, sortOrder: 1, archived: false, createdAt: "", ...values };
}

const categories = [
  category("membership", { isDefault: true }),
  category("Merch"),
  category("rent", { isDefault: true, type: "expense" }),
  category("Old", { archived: true, type: "expense" }),
];

function open(props: Partial<CategoryManagerModalProps> = {}) {
  const handlers = {
    onCreate: vi.fn(async () => {}),
    onRename: vi.fn(async () => {}),
    onArchive: vi.fn(async () => {}),
    onRestore: vi.fn(async () => {}),
    onMove: vi.fn(async () => {}),
  };
  render(<CategoryManagerModal isOpen onClose={() => {}} categories={categories} {...handlers} {...props} />);
  return handlers;
}

const row = (id: string) => screen.getByTestId(`category-row-${id}`);
const nameField = () => screen.getByLabelText("Name") as HTMLInputElement;

describe("CategoryManagerModal", () => {
  it("refuses a blank name, then adds the trimmed name and keeps the chosen type", async () => {
    const { onCreate } = open();
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    expect(screen.getByText("Enter a name.")).toBeInTheDocument();
    fireEvent.change(nameField(), { target: { value: "  Lockers " } });
    expect(screen.queryByText("Enter a name.")).not.toBeInTheDocument();
    fireEvent.change(screen.getByLabelText("Type"), { target: { value: "expense" } });
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    await waitFor(() => expect(nameField().value).toBe(""));
    expect(onCreate).toHaveBeenCalledWith({ name: "Lockers", type: "expense" });
    expect((screen.getByLabelText("Type") as HTMLSelectElement).value).toBe("expense");
  });

  it("refuses a name longer than 60 characters and adds one of exactly 60", async () => {
    const { onCreate } = open();
    fireEvent.change(nameField(), { target: { value: "x".repeat(61) } });
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    expect(screen.getByText("Use at most 60 characters.")).toBeInTheDocument();
    expect(onCreate).not.toHaveBeenCalled();
    fireEvent.change(nameField(), { target: { value: "x".repeat(60) } });
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    await waitFor(() => expect(onCreate).toHaveBeenCalledWith({ name: "x".repeat(60), type: "income" }));
  });

  it("lists live categories with moves bounded at both ends and renaming only for custom ones", () => {
    open();
    const button = (id: string, name: string) => within(row(id)).queryByRole("button", { name });
    expect(button("membership", "Move up")).toBeDisabled();
    expect(button("membership", "Move down")).toBeEnabled();
    expect(button("rent", "Move down")).toBeDisabled();
    expect(within(row("membership")).getByText("Default")).toBeInTheDocument();
    expect(button("membership", "Rename")).toBeNull();
    expect(button("Merch", "Rename")).not.toBeNull();
    expect(within(row("Old")).getByRole("button", { name: "Restore" })).toBeInTheDocument();
    expect(screen.getByText("Archived")).toBeInTheDocument();
  });

  it("hides the archived section when nothing is archived and says when nothing is live", () => {
    open({ categories: [] });
    expect(screen.getByText("No categories.")).toBeInTheDocument();
    expect(screen.queryByText("Archived")).not.toBeInTheDocument();
  });

  it("locks every row while one action runs", async () => {
    let finish = () => {};
    const onMove = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    open({ onMove });
    fireEvent.click(within(row("Merch")).getByRole("button", { name: "Move up" }));
    expect(onMove).toHaveBeenCalledWith("Merch", "up");
    expect(within(row("rent")).getByRole("button", { name: "Archive" })).toBeDisabled();
    expect(within(row("Old")).getByRole("button", { name: "Restore" })).toBeDisabled();
    finish();
    await waitFor(() => expect(within(row("rent")).getByRole("button", { name: "Archive" })).toBeEnabled());
  });

  it("renames inline, shows a taken name readably and clears it on the next action", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const onRename = vi.fn(async () => {});
    onRename.mockRejectedValueOnce(new DuplicateFinanceCategoryNameError());
    open({ onRename });
    fireEvent.click(within(row("Merch")).getByRole("button", { name: "Rename" }));
    const editor = within(row("Merch")).getByLabelText("Name") as HTMLInputElement;
    expect(editor.value).toBe("Merch");

    fireEvent.change(editor, { target: { value: "  " } });
    fireEvent.click(within(row("Merch")).getByRole("button", { name: "Save" }));
    expect(within(row("Merch")).getByText("Enter a name.")).toBeInTheDocument();
    expect(onRename).not.toHaveBeenCalled();

    fireEvent.change(editor, { target: { value: " membership " } });
    fireEvent.click(within(row("Merch")).getByRole("button", { name: "Save" }));
    expect(await screen.findByText("That name is already used.")).toBeInTheDocument();
    expect(onRename).toHaveBeenCalledWith("Merch", "membership");

    fireEvent.change(editor, { target: { value: "Shop" } });
    fireEvent.click(within(row("Merch")).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(within(row("Merch")).queryByLabelText("Name")).not.toBeInTheDocument());
    expect(screen.queryByText("That name is already used.")).not.toBeInTheDocument();
    expect(onRename).toHaveBeenLastCalledWith("Merch", "Shop");
  });

  it("a rename saved with the name it opened with writes nothing", async () => {
    const onRename = vi.fn(async () => {});
    open({ onRename });
    fireEvent.click(within(row("Merch")).getByRole("button", { name: "Rename" }));
    fireEvent.change(within(row("Merch")).getByLabelText("Name"), { target: { value: "Merch " } });
    fireEvent.click(within(row("Merch")).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(within(row("Merch")).queryByLabelText("Name")).not.toBeInTheDocument());
    expect(onRename).not.toHaveBeenCalled();
  });

  it("reopens without the rename, the refusal or the name typed before it was closed", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const handlers = { onCreate: vi.fn(async () => {}), onArchive: vi.fn(async () => {}), onRestore: vi.fn(async () => {}), onMove: vi.fn(async () => {}) };
    const onRename = vi.fn(async () => Promise.reject(new DuplicateFinanceCategoryNameError()));
    const shown = (isOpen: boolean) => (
      <CategoryManagerModal isOpen={isOpen} onClose={() => {}} categories={categories} onRename={onRename} {...handlers} />
    );
    const { rerender } = render(shown(true));
    fireEvent.change(nameField(), { target: { value: "Lockers" } });
    fireEvent.click(within(row("Merch")).getByRole("button", { name: "Rename" }));
    fireEvent.change(within(row("Merch")).getByLabelText("Name"), { target: { value: "membership" } });
    fireEvent.click(within(row("Merch")).getByRole("button", { name: "Save" }));
    expect(await screen.findByText("That name is already used.")).toBeInTheDocument();
    rerender(shown(false));
    rerender(shown(true));
    expect(within(row("Merch")).queryByLabelText("Name")).not.toBeInTheDocument();
    expect(screen.queryByText("That name is already used.")).not.toBeInTheDocument();
    expect(nameField().value).toBe("");
  });
});
