// The member detail screen's classes card over the real SQL plugin.
import { act, cleanup, configure, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { useFreshLocalDatabase } from "../../../test/localDatabase";
import { createIdleSyncStatus, SyncStatusProvider } from "../../components/syncStatus";
import { getDatabase, initializeDatabase } from "../../lib/db";
import { MemberClassesCard } from "./MemberClassesCard";

useFreshLocalDatabase();
configure({ asyncUtilTimeout: 10_000 });

beforeAll(async () => {
  expect(await initializeDatabase()).toBe(true);
  const sql = async (query: string, values: unknown[]) => (await getDatabase()).execute(query, values);
  for (let day = 1; day <= 10; day += 1) {
    const date = `2026-12-${String(day).padStart(2, "0")}`;
    await sql(
      "INSERT INTO gym_class_instances (id, gym_id, name, date, start_time, duration_min, status, created_at, updated_at) VALUES (?, 'g', ?, ?, '18:00:00', 60, 'scheduled', 1, 1)",
      [`i${day}`, `Class ${day}`, date],
    );
    await sql(
      "INSERT INTO gym_class_bookings (id, instance_id, profile_id, status, booked_at, created_at, updated_at) VALUES (?, ?, 'm1', ?, 1, 1, 1)",
      [`b${day}`, `i${day}`, day === 10 ? "attended" : "booked"],
    );
  }
});

afterEach(cleanup);

describe("member classes card", () => {
  it("shows the latest eight classes with their status, and all of them after see all", async () => {
    render(<MemberClassesCard gymId="g" profileId="m1" />);
    expect(await screen.findByText("Class 10")).toBeInTheDocument();
    const rows = screen.getAllByTestId("member-booking");
    expect(rows).toHaveLength(8);
    expect(rows[0]).toHaveTextContent(/Class 10.*18:00.*Attended/);
    expect(screen.queryByText("Class 2")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "See all" }));
    expect(await screen.findByText("Class 1")).toBeInTheDocument();
    expect(screen.getAllByTestId("member-booking")).toHaveLength(10);
    fireEvent.click(screen.getByRole("button", { name: "Show less" }));
    expect(await screen.findByRole("button", { name: "See all" })).toBeInTheDocument();
  });

  it("shows what a sync brought while the member's screen is open", async () => {
    const status = createIdleSyncStatus();
    render(
      <SyncStatusProvider store={status}>
        <MemberClassesCard gymId="g" profileId="m1" />
      </SyncStatusProvider>,
    );
    expect((await screen.findAllByTestId("member-booking"))[1]).toHaveTextContent(/Class 9.*Booked/);
    await (await getDatabase()).execute("UPDATE gym_class_bookings SET status = 'attended' WHERE id = 'b9'", []);
    act(() => status.setState({ lastSyncAt: Date.now() }));
    await screen.findByText((_, element) => element?.getAttribute("data-testid") === "member-booking" && /Class 9.*Attended/.test(element.textContent ?? ""));
    await (await getDatabase()).execute("UPDATE gym_class_bookings SET status = 'booked' WHERE id = 'b9'", []);
  });

  it("says so when the member has booked nothing", async () => {
    render(<MemberClassesCard gymId="g" profileId="nobody" />);
    expect(await screen.findByText("This member has not booked any class yet.")).toBeInTheDocument();
  });
});
