import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Select } from "./Select";

const DAYS = [
  { value: "0", label: "Monday" },
  { value: "3", label: "Thursday" },
];

let renderAgain: () => void = () => {};

/** A controlled choice whose owner also renders for reasons of its own (a sync landing, a transition). */
function Day({ onChoice }: { onChoice: (value: string) => void }) {
  const [day, setDay] = useState("0");
  const [, setTick] = useState(0);
  renderAgain = () => setTick((n) => n + 1);
  return (
    <Select
      label="Day of week"
      options={DAYS}
      value={day}
      onChange={(event) => {
        onChoice(event.target.value);
        setDay(event.target.value);
      }}
    />
  );
}

afterEach(cleanup);

describe("Select", () => {
  // WebKit fires "input" when the option is picked and "change" in a later task; the owner may render in between.
  it.each([
    ["input and change with nothing between", false],
    ["a render of the owner between input and change", true],
  ])("keeps the picked option, reported once: %s", (_case, renderBetween) => {
    const onChoice = vi.fn();
    render(<Day onChoice={onChoice} />);
    const select = screen.getByLabelText("Day of week") as HTMLSelectElement;
    select.value = "3";
    fireEvent.input(select);
    if (renderBetween) act(() => renderAgain());
    fireEvent.change(select);
    expect(select).toHaveValue("3");
    expect(onChoice.mock.calls).toEqual([["3"]]);
  });

  it("reports a change that comes without an input event", () => {
    const onChoice = vi.fn();
    render(<Day onChoice={onChoice} />);
    fireEvent.change(screen.getByLabelText("Day of week"), { target: { value: "3" } });
    expect(screen.getByLabelText("Day of week")).toHaveValue("3");
    expect(onChoice.mock.calls).toEqual([["3"]]);
  });
});
