import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { flushSync } from "react-dom";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Select } from "./Select";

const DAYS = [
  { value: "0", label: "Monday" },
  { value: "3", label: "Thursday" },
];

let renderAgain: () => void = () => {};

/** A controlled choice whose owner also renders for reasons of its own (a sync landing, a transition). */
function Day({ onChoice, takes = true }: { onChoice: (value: string) => void; takes?: boolean }) {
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
        if (takes) setDay(event.target.value);
      }}
    />
  );
}

/** Renders the owner inside every input and change event, before any handler of the select runs. */
function renderInsideEachEvent(): () => void {
  const listener = () => flushSync(() => renderAgain());
  for (const type of ["input", "change"]) document.addEventListener(type, listener, true);
  return () => {
    for (const type of ["input", "change"]) document.removeEventListener(type, listener, true);
  };
}

let stopRendering: () => void = () => {};

afterEach(() => {
  stopRendering();
  stopRendering = () => {};
  cleanup();
});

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

  it("reports the picked option once when the owner renders inside the pick's own events", () => {
    const onChoice = vi.fn();
    render(<Day onChoice={onChoice} />);
    stopRendering = renderInsideEachEvent();
    const select = screen.getByLabelText("Day of week") as HTMLSelectElement;
    select.value = "3";
    fireEvent.input(select);
    fireEvent.change(select);
    expect(onChoice.mock.calls).toEqual([["3"]]);
    expect(select).toHaveValue("3");
  });

  it("does not report the old option as a second choice when the owner keeps its own value", () => {
    const onChoice = vi.fn();
    render(<Day onChoice={onChoice} takes={false} />);
    const select = screen.getByLabelText("Day of week") as HTMLSelectElement;
    select.value = "3";
    fireEvent.input(select);
    act(() => renderAgain());
    fireEvent.change(select);
    expect(onChoice.mock.calls).toEqual([["3"]]);
    expect(select).toHaveValue("0");
  });

  it("reports a change that comes without an input event", () => {
    const onChoice = vi.fn();
    render(<Day onChoice={onChoice} />);
    fireEvent.change(screen.getByLabelText("Day of week"), { target: { value: "3" } });
    expect(screen.getByLabelText("Day of week")).toHaveValue("3");
    expect(onChoice.mock.calls).toEqual([["3"]]);
  });
});
