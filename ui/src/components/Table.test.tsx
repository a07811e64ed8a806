import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { i18n } from "../i18n";
import { Table, dateSortValue, type TableColumn } from "./Table";
import { compareSortKeys, createSortCollator } from "./tableSort";

interface Row {
  id: string;
  name: string;
  amount: number | null;
  joined?: string;
}

const rows: Row[] = [
  { id: "1", name: "Item 10", amount: 5, joined: "2024-03-01" },
  { id: "2", name: "item 2", amount: null, joined: "" },
  { id: "3", name: "Éclair", amount: 1, joined: "2023-01-15" },
  { id: "4", name: "eclair", amount: Number.NaN, joined: "not a date" },
  { id: "5", name: "Zoe", amount: 3, joined: "2025-06-30" },
];

const columns: TableColumn<Row>[] = [
  { key: "name", header: "Name", render: (row) => row.name, sortValue: (row) => row.name },
  { key: "amount", header: "Amount", render: (row) => String(row.amount), sortValue: (row) => row.amount },
  { key: "joined", header: "Joined", render: (row) => row.joined ?? "", sortValue: (row) => dateSortValue(row.joined), sortable: false },
];

function names(): string[] {
  return screen
    .getAllByRole("row")
    .slice(1)
    .map((row) => within(row).getAllByRole("cell")[0].textContent ?? "");
}

afterEach(async () => {
  cleanup();
  await act(() => i18n.changeLanguage("en"));
});

describe("Table sorting", () => {
  it("cycles ascending, descending, then the caller's order, with missing keys last both ways", async () => {
    const user = userEvent.setup();
    render(<Table columns={columns} data={rows} keyExtractor={(row) => row.id} />);
    const header = screen.getByRole("columnheader", { name: "Amount" });
    const callerOrder = names();

    await user.click(header);
    expect(header).toHaveAttribute("aria-sort", "ascending");
    expect(names()).toEqual(["Éclair", "Zoe", "Item 10", "item 2", "eclair"]);

    await user.click(header);
    expect(header).toHaveAttribute("aria-sort", "descending");
    expect(names()).toEqual(["Item 10", "Zoe", "Éclair", "item 2", "eclair"]);

    await user.click(header);
    expect(header).not.toHaveAttribute("aria-sort");
    expect(names()).toEqual(callerOrder);
  });

  it("compares texts ignoring case and accents, digit runs as numbers, keeping equal keys in order", async () => {
    const user = userEvent.setup();
    render(<Table columns={columns} data={rows} keyExtractor={(row) => row.id} />);
    await user.click(screen.getByRole("columnheader", { name: "Name" }));
    expect(names()).toEqual(["Éclair", "eclair", "item 2", "Item 10", "Zoe"]);
  });

  it("starts another column ascending while one is sorted descending, from the keyboard too", async () => {
    const user = userEvent.setup();
    render(<Table columns={columns} data={rows} keyExtractor={(row) => row.id} />);
    const amount = screen.getByRole("columnheader", { name: "Amount" });
    await user.click(amount);
    await user.click(amount);
    const name = screen.getByRole("columnheader", { name: "Name" });
    name.focus();
    await user.keyboard("{Enter}");
    expect(name).toHaveAttribute("aria-sort", "ascending");
    expect(amount).not.toHaveAttribute("aria-sort");
    await user.keyboard(" ");
    expect(name).toHaveAttribute("aria-sort", "descending");
  });

  it("gives a column with sortable false a plain header", async () => {
    const user = userEvent.setup();
    render(<Table columns={columns} data={rows} keyExtractor={(row) => row.id} />);
    const joined = screen.getByRole("columnheader", { name: "Joined" });
    expect(joined).not.toHaveAttribute("tabindex");
    const before = names();
    await user.click(joined);
    expect(names()).toEqual(before);
  });

  it("never reorders the caller's list", async () => {
    const user = userEvent.setup();
    const data = [...rows];
    render(<Table columns={columns} data={data} keyExtractor={(row) => row.id} />);
    await user.click(screen.getByRole("columnheader", { name: "Name" }));
    expect(data.map((row) => row.id)).toEqual(["1", "2", "3", "4", "5"]);
  });
});

describe("compareSortKeys", () => {
  const collator = createSortCollator("en-US");
  it.each<[number | string | null | undefined, number | string | null | undefined, "asc" | "desc", number]>([
    [null, undefined, "asc", 0],
    [null, 1, "asc", 1],
    [null, 1, "desc", 1],
    [1, Number.NaN, "desc", -1],
    [2, 10, "asc", -8],
    [2, 10, "desc", 8],
  ])("%s vs %s %s", (a, b, direction, expected) => {
    expect(Math.sign(compareSortKeys(a, b, direction, collator))).toBe(Math.sign(expected));
  });

  it("uses the locale's collation", () => {
    // Spanish sorts "ñ" after "n"; a byte comparison would put it after "z".
    const es = createSortCollator("es-ES");
    expect(["ñu", "zeta", "nube"].sort(es.compare)).toEqual(["nube", "ñu", "zeta"]);
  });
});

describe("dateSortValue", () => {
  it.each<[string | null | undefined, number | null]>([
    ["2024-03-01", Date.UTC(2024, 2, 1)],
    ["2024-03-01T10:00:00Z", Date.UTC(2024, 2, 1, 10)],
    ["", null],
    [null, null],
    [undefined, null],
    ["not a date", null],
  ])("%j → %s", (text, expected) => {
    expect(dateSortValue(text)).toBe(expected);
  });
});

describe("Table states and rows", () => {
  it("draws exactly five placeholder rows while loading, whatever the data", () => {
    const { container } = render(<Table columns={columns} data={rows} keyExtractor={(row) => row.id} isLoading />);
    expect(container.querySelectorAll("tbody tr")).toHaveLength(5);
    expect(container.querySelectorAll("tbody tr [data-skeleton]")).toHaveLength(15);
    expect(screen.queryByText("Zoe")).toBeNull();
  });

  it("marks its placeholder rows, and only those, with data-loading-row (what end-to-end tests wait to see gone)", () => {
    const { container, rerender } = render(<Table columns={columns} data={rows} keyExtractor={(row) => row.id} isLoading />);
    expect(container.querySelectorAll("tbody tr[data-loading-row]")).toHaveLength(5);
    rerender(<Table columns={columns} data={rows} keyExtractor={(row) => row.id} />);
    expect(container.querySelectorAll("tbody tr[data-loading-row]")).toHaveLength(0);
    expect(container.querySelectorAll("tbody tr")).toHaveLength(rows.length);
    rerender(<Table columns={columns} data={[]} keyExtractor={(row) => row.id} emptyMessage="No members yet" />);
    expect(container.querySelectorAll("tbody tr[data-loading-row]")).toHaveLength(0);
  });

  it("shows the empty message across all columns", () => {
    render(<Table columns={columns} data={[]} keyExtractor={(row) => row.id} emptyMessage="No members yet" />);
    expect(screen.getByText("No members yet")).toHaveAttribute("colspan", "3");
  });

  it("activates a clickable row by click, Enter and Space, but not from a button inside it", async () => {
    const user = userEvent.setup();
    const onRowClick = vi.fn();
    const onButton = vi.fn();
    const withButton: TableColumn<Row>[] = [
      ...columns,
      { key: "act", header: "", render: () => <button onClick={(event) => (event.stopPropagation(), onButton())}>Pay</button> },
    ];
    render(<Table columns={withButton} data={rows.slice(0, 1)} keyExtractor={(row) => row.id} onRowClick={onRowClick} />);
    const row = screen.getAllByRole("row")[1];
    await user.click(row);
    row.focus();
    await user.keyboard("{Enter}");
    await user.keyboard(" ");
    expect(onRowClick).toHaveBeenCalledTimes(3);
    expect(onRowClick).toHaveBeenCalledWith(rows[0]);

    screen.getByText("Pay").focus();
    await user.keyboard("{Enter}");
    expect(onButton).toHaveBeenCalledTimes(1);
    expect(onRowClick).toHaveBeenCalledTimes(3);
  });

  it("leaves a row alone when a button inside it is clicked or pressed, even one that lets the event bubble", async () => {
    const user = userEvent.setup();
    const onRowClick = vi.fn();
    const onButton = vi.fn();
    const withButton: TableColumn<Row>[] = [
      ...columns,
      { key: "act", header: "", render: () => <button onClick={onButton}><span>Pay</span></button> },
    ];
    render(<Table columns={withButton} data={rows.slice(0, 1)} keyExtractor={(row) => row.id} onRowClick={onRowClick} />);
    await user.click(screen.getByText("Pay"));
    screen.getByRole("button", { name: "Pay" }).focus();
    await user.keyboard("{Enter}");
    expect(onButton).toHaveBeenCalledTimes(2);
    expect(onRowClick).not.toHaveBeenCalled();
  });
});

