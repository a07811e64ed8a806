import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { monthStartUtc } from "./financeMonths";
import { MonthSwitcher } from "./MonthSwitcher";

afterEach(cleanup);

describe("month switcher", () => {
  it("jumps to the month of the gym's today, not of the UTC clock", () => {
    const onChange = vi.fn();
    const lastEveningOfMarch = Date.parse("2026-04-01T00:30:00Z");
    render(
      <MonthSwitcher
        value={monthStartUtc(2025, 10)}
        onChange={onChange}
        locale="en-US"
        timeZone="America/Argentina/Buenos_Aires"
        now={() => lastEveningOfMarch}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "November 2025" }));
    expect(onChange).toHaveBeenCalledWith(monthStartUtc(2026, 2));
  });
});
