// The week's day cells: an appointment's text has to stay inside a seventh of a narrow window.
import { cleanup, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { appointment } from "../snapshotFixture";
import type { GymService } from "../servicesModel";
import type { AgendaItem } from "./agendaItems";
import { AgendaWeekView } from "./AgendaWeekView";

afterEach(cleanup);

const WEEK = ["2026-12-14", "2026-12-15", "2026-12-16", "2026-12-17", "2026-12-18", "2026-12-19", "2026-12-20"];
const SERVICE = "Physiotherapy and sports massage session";
const PATIENT = "Bartholomew Featherstonehaugh-Wolfeschlegelsteinhausen";

function item(): AgendaItem {
  const startsAt = new Date("2026-12-17T10:30:00Z");
  return {
    appointment: { ...appointment("a-1", "olga"), startsAt, endsAt: new Date(+startsAt + 45 * 60_000) },
    service: { name: SERVICE } as GymService,
    practitionerName: "Olga Owner",
    attendees: [
      { id: "s-1", patientId: "p-1", patientName: PATIENT, status: "booked", packId: null, financeId: null, payment: "unpaid" },
    ],
    seatsTaken: 1,
  };
}

describe("AgendaWeekView", () => {
  it.each([
    [true, ["10:30", SERVICE, PATIENT, "Olga Owner"]],
    [false, ["10:30", SERVICE, PATIENT]],
  ])("cuts each line of a long appointment to its day cell, the whole in its title (practitioner shown: %s)", (showPractitioner, texts) => {
    render(
      <AgendaWeekView items={[item()]} weekKeys={WEEK} today={WEEK[3]} zone="UTC" locale="en-US" showPractitioner={showPractitioner} onOpen={vi.fn()} />,
    );
    const card = screen.getByRole("button");
    expect(card).toHaveAttribute("title", texts.join(" · "));
    expect([...card.children].map((line) => line.textContent)).toEqual(texts);
    for (const text of texts.slice(1)) expect(within(card).getByText(text)).toHaveClass("truncate");
    // A grid cell grows to its longest word unless told it may be narrower.
    expect(card.closest("section")).toHaveClass("min-w-0");
    expect(card).toHaveClass("min-w-0");
  });
});
