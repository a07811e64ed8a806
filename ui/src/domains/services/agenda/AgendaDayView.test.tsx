// The day grid's appointment blocks: what a short block has to show in the few lines it has room for.
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { appointment } from "../snapshotFixture";
import type { AgendaAttendee, AgendaItem } from "./agendaItems";
import { AgendaDayView } from "./AgendaDayView";

afterEach(cleanup);

const DAY = "2026-12-14";
const seat = (name: string, payment: AgendaAttendee["payment"]): AgendaAttendee => ({
  id: `seat-${name}`, patientId: `p-${name}`, patientName: name, status: "booked", packId: null, financeId: null, payment,
});

function item(minutes: number, attendees: AgendaAttendee[]): AgendaItem {
  const startsAt = new Date(`${DAY}T10:00:00Z`);
  return {
    appointment: { ...appointment("a-1", "pia"), startsAt, endsAt: new Date(+startsAt + minutes * 60_000) },
    service: undefined,
    practitionerName: "Pia",
    attendees,
    seatsTaken: attendees.length,
  };
}

function block(entry: AgendaItem): HTMLElement {
  render(
    <AgendaDayView items={[entry]} columnIds={["pia"]} columnName={() => "Pia"} showColumnHeaders={false} dateKey={DAY} zone="UTC" locale="en-US" onOpen={vi.fn()} />,
  );
  return screen.getByRole("button");
}

describe("AgendaDayView blocks", () => {
  // 45 minutes of a 56-pixel hour leave room for two lines of text.
  it.each([
    ["Paid", "paid"],
    ["Unpaid", "unpaid"],
  ] as const)("a 45-minute appointment shows its %s badge on its first line, in two lines in all", (label, payment) => {
    const button = block(item(45, [seat("Walter", payment)]));
    const lines = [...button.children];
    expect(lines).toHaveLength(2);
    expect(lines[0]).toHaveTextContent(/^10:00\D+10:45/);
    expect(lines[0]).toContainElement(screen.getByText(label));
    expect(lines[1]).toHaveTextContent("Walter");
  });

  it("shows no badge when the appointment has more than one seat", () => {
    const button = block(item(45, [seat("Walter", "paid"), seat("Wanda", "unpaid")]));
    expect(button).toHaveTextContent("Walter, Wanda");
    expect(screen.queryByText("Paid")).toBeNull();
    expect(screen.queryByText("Unpaid")).toBeNull();
  });
});
