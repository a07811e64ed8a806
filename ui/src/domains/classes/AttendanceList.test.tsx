import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AttendanceList } from "./AttendanceList";
import { ClassCard } from "./ClassCard";
import type { ClassBooking, ClassBookingStatus, WeekClassInstance } from "./classModel";
import type { MemberProfile } from "./classPeople";

afterEach(cleanup);

const TODAY = "2026-12-16";

function booking(id: string, status: ClassBookingStatus, profileId = "p1"): ClassBooking {
  return { id, instanceId: "i1", profileId, status, bookedAt: "2026-12-10T10:00:00.000Z", cancelledAt: null, createdAt: "", updatedAt: "" };
}

const profiles = new Map<string, MemberProfile>([
  ["p1", { id: "p1", email: "ana@gym.test", fullName: "Ana Ruiz" }],
  ["p2", { id: "p2", email: "bo@gym.test", fullName: null }],
]);

const mixed = [
  ...["b1", "b2", "b3"].map((id) => booking(id, "booked")),
  booking("a1", "attended"),
  booking("n1", "no_show"),
  booking("n2", "no_show"),
  booking("c1", "cancelled"),
];

function week(patch: Partial<WeekClassInstance>): WeekClassInstance {
  return {
    id: "i1", templateId: null, gymId: "g", name: "Yoga", date: TODAY, startTime: "18:00:00", durationMin: 60, instructorId: null,
    instructorName: null, location: null, maxCapacity: 4, status: "scheduled", notes: null, createdAt: "", updatedAt: "", bookedCount: 4,
    ...patch,
  };
}

describe("attendance list and class card counts", () => {
  it("counts seated bookings on the card but every booking except cancelled ones in the list header", () => {
    render(<ClassCard instance={week({})} onOpen={() => {}} onEdit={() => {}} />);
    expect(screen.getByTestId("class-card")).toHaveTextContent("4/4 booked · Full");
    cleanup();
    render(<AttendanceList bookings={mixed} profilesById={profiles} classDate={TODAY} maxCapacity={4} onMarkAttendance={() => {}} today={TODAY} />);
    expect(screen.getByText("6 / 4 booked").className).toMatch(/danger/);
  });

  it.each([
    [null, "2 booked", "2 booked", false],
    [0, "2 booked", "2 / 0 booked", true],
  ])("with capacity %s the card reads %s and the header %s", (capacity, card, header, danger) => {
    render(<ClassCard instance={week({ maxCapacity: capacity, bookedCount: 2 })} onOpen={() => {}} onEdit={() => {}} />);
    expect(screen.getByTestId("class-card")).toHaveTextContent(card);
    expect(screen.getByTestId("class-card")).not.toHaveTextContent("Full");
    cleanup();
    render(
      <AttendanceList bookings={[booking("b1", "booked"), booking("b2", "booked")]} profilesById={profiles} classDate={TODAY} maxCapacity={capacity} onMarkAttendance={() => {}} today={TODAY} />,
    );
    expect(screen.getByText(header).className.includes("danger")).toBe(danger);
  });

  it("marks attendance of today's class, and not before the class date nor of a cancelled booking", () => {
    const onMark = vi.fn();
    const { rerender } = render(
      <AttendanceList
        bookings={[booking("b1", "booked"), booking("c1", "cancelled", "p2"), booking("x1", "no_show", "gone")]}
        profilesById={profiles}
        classDate={TODAY}
        maxCapacity={null}
        onMarkAttendance={onMark}
        today={TODAY}
      />,
    );
    const rows = screen.getAllByRole("row").slice(1);
    expect(within(rows[0]).getByText("Ana Ruiz")).toBeInTheDocument();
    expect(within(rows[1]).getByText("bo@gym.test")).toBeInTheDocument();
    expect(within(rows[2]).getByText("Unknown profile")).toBeInTheDocument();
    const selects = screen.getAllByRole("combobox");
    expect(within(selects[0]).getAllByRole("option").map((option) => option.textContent)).toEqual(["Booked", "Attended", "No-show"]);
    expect(within(selects[2]).getAllByRole("option").map((option) => option.textContent)).toEqual(["Attended", "No-show"]);
    expect(selects[1]).toBeDisabled();
    fireEvent.change(selects[0], { target: { value: "attended" } });
    fireEvent.change(selects[2], { target: { value: "attended" } });
    expect(onMark.mock.calls).toEqual([
      ["b1", "attended"],
      ["x1", "attended"],
    ]);

    rerender(
      <AttendanceList bookings={[booking("b1", "booked")]} profilesById={profiles} classDate="2026-12-17" maxCapacity={null} onMarkAttendance={onMark} today={TODAY} />,
    );
    expect(screen.getByRole("combobox")).toBeDisabled();
    expect(screen.getByRole("combobox")).toHaveAttribute("title", "Attendance cannot be marked before the class date.");
  });

  it("shows the empty state without bookings", () => {
    render(<AttendanceList bookings={[]} profilesById={profiles} classDate={TODAY} maxCapacity={null} onMarkAttendance={() => {}} today={TODAY} />);
    expect(screen.getByText("No bookings yet")).toBeInTheDocument();
    expect(screen.getByText("0 booked")).toBeInTheDocument();
  });
});
