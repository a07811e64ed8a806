// The booking, appointment and payment dialogs and the rejection notices, rendered over small snapshots.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppointmentDetailModal } from "./AppointmentDetailModal";
import { NewAppointmentModal } from "./NewAppointmentModal";
import { RegisterServicePaymentModal } from "../packs/RegisterServicePaymentModal";
import { RejectionBanner } from "../RejectionBanner";
import { SellPackModal } from "../packs/SellPackModal";
import type { GymService, ServicesSnapshot } from "../servicesModel";
import { initialServicesData, servicesStore } from "../servicesStore";
import { appointment, availabilityWindow, emptySnapshot, patient, seat } from "../snapshotFixture";

const T = new Date("2026-12-01T10:00:00Z");
const MONDAY = "2026-12-14";

function service(id: string, kind: "individual" | "group"): GymService {
  return {
    id,
    gymId: "gym-1",
    name: kind === "group" ? "Pilates" : "Massage",
    description: null,
    kind,
    durationMin: 60,
    price: 40,
    currency: "USD",
    capacity: kind === "group" ? 4 : 1,
    color: null,
    active: true,
    createdAt: T,
    updatedAt: T,
    syncedAt: null,
    pendingSync: false,
  } as GymService;
}

function snapshotWith(overrides: Partial<ServicesSnapshot> = {}): ServicesSnapshot {
  return emptySnapshot({
    timezone: "UTC",
    services: [service("svc-ind", "individual"), service("svc-grp", "group")],
    assignments: ["svc-ind", "svc-grp"].map((serviceId) => ({
      id: `as-${serviceId}`,
      gymId: "gym-1",
      serviceId,
      practitionerId: "pr-1",
      createdAt: T,
      syncedAt: null,
      pendingSync: false,
      deletedAt: null,
    })),
    staff: [{ profileId: "pr-1", role: "practitioner", status: "active" }],
    profiles: [{ id: "pr-1", fullName: "Pia Practitioner", email: null, phone: null }],
    availability: [availabilityWindow("w1", "pr-1", 1)],
    patients: [patient("pat-1", "pr-1")],
    ...overrides,
  });
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  servicesStore.setState(initialServicesData());
});

describe("NewAppointmentModal", () => {
  function open() {
    render(
      <NewAppointmentModal
        isOpen
        onClose={() => {}}
        snapshot={snapshotWith()}
        isAdmin
        userId="admin-1"
        initialDateKey={MONDAY}
        initialPractitionerId="pr-1"
      />,
    );
    return screen.getByRole("button", { name: "Book" });
  }

  it("keeps Book disabled for an individual service until a patient is chosen", () => {
    const book = open();
    fireEvent.click(screen.getByRole("button", { name: "09:00" }));
    expect(book).toBeDisabled();
    fireEvent.click(screen.getByRole("button", { name: /pat-1/ }));
    expect(book).toBeEnabled();
  });

  it.each([
    ["the date", "Date"],
    ["the typed time", "Other time"],
  ])("disables Book again when %s is emptied", (_label, field) => {
    const book = open();
    fireEvent.change(screen.getByLabelText("Other time"), { target: { value: "11:30" } });
    fireEvent.click(screen.getByRole("button", { name: /pat-1/ }));
    expect(book).toBeEnabled();
    fireEvent.change(screen.getByLabelText(field), { target: { value: "" } });
    expect(book).toBeDisabled();
  });

  describe("on the days Rome's clocks change", () => {
    function openOn(dateKey: string) {
      const window = { ...availabilityWindow("w-night", "pr-1", 0), startTime: "01:00", endTime: "04:00" };
      render(
        <NewAppointmentModal
          isOpen
          onClose={() => {}}
          snapshot={snapshotWith({ timezone: "Europe/Rome", availability: [window] })}
          isAdmin
          userId="admin-1"
          initialDateKey={dateKey}
          initialPractitionerId="pr-1"
        />,
      );
      fireEvent.click(screen.getByRole("button", { name: /pat-1/ }));
      return screen.getByRole("button", { name: "Book" });
    }

    it("tells the repeated hour's slots apart on the fall-back day", () => {
      openOn("2027-10-31");
      const slots = within(screen.getByText("Free slots").parentElement!).getAllByRole("button");
      expect(slots.map((slot) => slot.textContent)).toEqual(["01:00", "02:00 (GMT+2)", "02:00 (GMT+1)", "03:00"]);
    });

    it("asks which of a repeated typed time is meant and books nothing until one is picked", () => {
      const book = openOn("2027-10-31");
      fireEvent.change(screen.getByLabelText("Other time"), { target: { value: "02:30" } });
      expect(screen.getByText("02:30 comes twice on this day: the clocks go back an hour. Choose which one:")).toBeInTheDocument();
      expect(book).toBeDisabled();
      fireEvent.click(screen.getByRole("button", { name: "02:30 (GMT+1)" }));
      expect(screen.getByRole("button", { name: "02:30 (GMT+1)" })).toHaveAttribute("aria-pressed", "true");
      expect(book).toBeEnabled();
      // Another time asks again.
      fireEvent.change(screen.getByLabelText("Other time"), { target: { value: "02:45" } });
      expect(book).toBeDisabled();
    });

    it("says a typed time the clocks skip does not exist and does not move it", () => {
      const book = openOn("2027-03-28");
      fireEvent.change(screen.getByLabelText("Other time"), { target: { value: "02:30" } });
      expect(screen.getByRole("alert")).toHaveTextContent("02:30 does not exist on this day: the clocks go forward an hour.");
      expect(book).toBeDisabled();
    });
  });

  it("lets a group session be booked without a patient", () => {
    const book = open();
    fireEvent.change(screen.getByLabelText("Service"), { target: { value: "svc-grp" } });
    fireEvent.click(screen.getByRole("button", { name: "10:00" }));
    expect(book).toBeEnabled();
  });
});

describe("AppointmentDetailModal", () => {
  function show(status: string, seats: ReturnType<typeof seat>[], serviceId = "svc-ind", capacity = 1) {
    const appt = { ...appointment("a1", "pr-1"), serviceId, status, capacity };
    render(
      <AppointmentDetailModal
        appointmentId="a1"
        onClose={() => {}}
        snapshot={snapshotWith({ appointments: [appt], attendees: seats })}
        role="owner"
        userId="owner-1"
      />,
    );
    return within(screen.getByRole("dialog"));
  }

  it("offers the seat's moves and cancelling while nothing is marked", () => {
    const dialog = show("scheduled", [seat("s1", "a1", "pat-1")]);
    for (const name of ["Attended", "No-show", "Cancel seat", "Cancel appointment"]) {
      expect(dialog.getByRole("button", { name })).toBeInTheDocument();
    }
  });

  it("offers undo but no cancelling once a seat is attended", () => {
    const dialog = show("completed", [seat("s1", "a1", "pat-1", "attended")]);
    expect(dialog.getByRole("button", { name: "Undo" })).toBeInTheDocument();
    expect(dialog.queryByRole("button", { name: "Cancel appointment" })).toBeNull();
  });

  it("offers no action at all on a cancelled appointment", () => {
    const dialog = show("cancelled", [seat("s1", "a1", "pat-1", "cancelled")]);
    expect(dialog.getByText("This appointment is cancelled.")).toBeInTheDocument();
    // The dialog's own close icon has no text; every other button would.
    expect(dialog.getAllByRole("button").map((b) => b.textContent).filter(Boolean)).toEqual(["Close"]);
  });

  it.each([
    [[], "Add a patient (4 seats left)"],
    [["p1", "p2", "p3"], "Add a patient (1 seat left)"],
  ])("counts the seats left of a group session with seats %j", (patients, label) => {
    const dialog = show("scheduled", patients.map((p, i) => seat(`s${i}`, "a1", p)), "svc-grp", 4);
    expect(dialog.getByRole("button", { name: label })).toBeInTheDocument();
  });
});

/** A promise the test settles when it chooses, standing for a save still on its way. */
function gate() {
  let release!: () => void;
  const promise = new Promise<void>((resolve) => (release = resolve));
  return { promise, release: () => act(async () => release()) };
}

describe("Record dialogs opened for two records in turn", () => {
  const groupAppointment = (id: string) => ({ ...appointment(id, "pr-1"), serviceId: "svc-grp", capacity: 4, price: 25 });
  const snapshot = snapshotWith({
    appointments: [groupAppointment("a1"), groupAppointment("a2")],
    attendees: [seat("s1", "a1", "pat-1"), seat("s2", "a2", "pat-2")],
    patients: ["pat-1", "pat-2", "pat-3"].map((id) => patient(id, "pr-1")),
  });
  const detail = (appointmentId: string | null, onClose = () => {}) => (
    <AppointmentDetailModal appointmentId={appointmentId} onClose={onClose} snapshot={snapshot} role="owner" userId="owner-1" />
  );

  it("shows the next appointment without the last one's error, add-patient panel or chosen person", () => {
    servicesStore.setState({ markAttendance: vi.fn(async () => Promise.reject(new Error("disk I/O error"))) });
    const { rerender } = render(detail("a1"));
    fireEvent.click(screen.getByRole("button", { name: "Attended" }));
    return screen.findByRole("alert").then(() => {
      fireEvent.click(screen.getByRole("button", { name: "Add a patient (3 seats left)" }));
      fireEvent.click(screen.getByRole("button", { name: /pat-3/ }));
      expect(screen.getByRole("button", { name: "Add" })).toBeEnabled();

      rerender(detail("a2"));
      expect(screen.queryByRole("alert")).toBeNull();
      expect(screen.queryByRole("button", { name: "Add" })).toBeNull();
      expect(screen.getByRole("button", { name: "Add a patient (3 seats left)" })).toBeEnabled();
    });
  });

  it("leaves the next appointment's buttons free when one was closed mid-action, and the late end does not close it", async () => {
    const cancelling = gate();
    servicesStore.setState({ cancelAppointment: vi.fn(() => cancelling.promise) });
    const onClose = vi.fn();
    const { rerender } = render(detail("a1", onClose));
    fireEvent.click(screen.getByRole("button", { name: "Cancel appointment" }));
    const confirmation = screen.getAllByRole("dialog").at(-1)!;
    fireEvent.click(within(confirmation).getByRole("button", { name: "Cancel appointment" }));
    expect(screen.getAllByRole("button", { name: "Attended" })[0]).toBeDisabled();

    rerender(detail(null, onClose));
    rerender(detail("a2", onClose));
    expect(screen.getByRole("button", { name: "Attended" })).toBeEnabled();
    expect(screen.getByRole("button", { name: "Cancel appointment" })).toBeEnabled();
    await cancelling.release();
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog")).toHaveTextContent("pat-2");
  });

  it("leaves out of the patient picker whoever already holds a seat", () => {
    render(detail("a2"));
    fireEvent.click(screen.getByRole("button", { name: "Add a patient (3 seats left)" }));
    const picker = within(screen.getByRole("group", { name: "Patient" }));
    expect(picker.queryByRole("button", { name: /pat-2/ })).toBeNull();
    expect(picker.getByRole("button", { name: /pat-1/ })).toBeInTheDocument();
    expect(picker.getByRole("button", { name: /pat-3/ })).toBeInTheDocument();
  });

  it("opens the next payment with its own amount and a free Register button, and the late save does not close it", async () => {
    const saving = gate();
    const onClose = vi.fn();
    const payment = (isOpen: boolean, subject: string, defaultAmount: number) => (
      <RegisterServicePaymentModal
        isOpen={isOpen}
        onClose={onClose}
        subject={subject}
        defaultAmount={defaultAmount}
        currency="USD"
        categories={[{ id: "c1", name: "services", isDefault: true }]}
        role="owner"
        timezone="UTC"
        onSubmit={() => saving.promise}
      />
    );
    const { rerender } = render(payment(true, "Seat A", 40));
    fireEvent.change(screen.getByLabelText("Amount (USD)"), { target: { value: "12,500" } });
    fireEvent.click(screen.getByRole("button", { name: "Register" }));
    expect(screen.getByText(/could be thousands or decimals/)).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText("Amount (USD)"), { target: { value: "35" } });
    fireEvent.click(screen.getByRole("button", { name: "Register" }));
    expect(screen.getByRole("button", { name: "Register" })).toBeDisabled();

    rerender(payment(false, "Seat A", 40));
    rerender(payment(true, "Seat B", 55));
    expect(screen.getByLabelText("Amount (USD)")).toHaveValue("55.00");
    expect(screen.queryByText(/could be thousands or decimals/)).toBeNull();
    expect(screen.getByRole("button", { name: "Register" })).toBeEnabled();
    await saving.release();
    expect(onClose).not.toHaveBeenCalled();
  });

  it("opens the next pack sale with the opening values and a free Sell button, and the late sale does not close it", async () => {
    const selling = gate();
    servicesStore.setState({ sellPack: vi.fn(() => selling.promise.then(() => "pack-1")) });
    const onClose = vi.fn();
    const sale = (isOpen: boolean, patientId: string) => (
      <SellPackModal isOpen={isOpen} onClose={onClose} snapshot={snapshot} patientId={patientId} />
    );
    const { rerender } = render(sale(true, "pat-1"));
    fireEvent.change(screen.getByLabelText("Sessions"), { target: { value: "5" } });
    fireEvent.change(screen.getByLabelText("Price (USD)"), { target: { value: "100" } });
    fireEvent.click(screen.getByRole("button", { name: "Sell pack" }));
    expect(screen.getByRole("button", { name: "Sell pack" })).toBeDisabled();

    rerender(sale(false, "pat-1"));
    rerender(sale(true, "pat-2"));
    expect(screen.getByLabelText("Sessions")).toHaveValue("10");
    expect(screen.getByLabelText("Price (USD)")).toHaveValue("");
    expect(screen.getByRole("button", { name: "Sell pack" })).toBeEnabled();
    await selling.release();
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("RegisterServicePaymentModal", () => {
  const today = "2026-10-10";
  const now = () => Date.parse(`${today}T12:00:00Z`);

  function show(role: string, categories = [{ id: "c1", name: "services", isDefault: true }]) {
    const onSubmit = vi.fn(async () => {});
    render(
      <RegisterServicePaymentModal
        isOpen
        onClose={() => {}}
        subject="Massage — Ana"
        defaultAmount={40}
        currency="USD"
        categories={categories}
        role={role}
        timezone="UTC"
        onSubmit={onSubmit}
        now={now}
      />,
    );
    return { dialog: within(screen.getByRole("dialog")), onSubmit };
  }

  it("fixes a practitioner's amount to the price, hides the category and bounds the date to the last 7 days", () => {
    const { dialog, onSubmit } = show("practitioner");
    const amount = dialog.getByLabelText("Amount (USD)");
    expect(amount).toHaveValue("40.00");
    expect(amount).toHaveAttribute("readonly");
    expect(dialog.queryByLabelText("Category")).toBeNull();
    expect(dialog.getByLabelText("Paid on")).toHaveAttribute("min", "2026-10-03");
    expect(dialog.getByLabelText("Paid on")).toHaveAttribute("max", today);
    fireEvent.change(dialog.getByLabelText("Paid on"), { target: { value: "2026-10-02" } });
    fireEvent.click(dialog.getByRole("button", { name: "Register" }));
    expect(dialog.getByRole("alert")).toHaveTextContent("Pick a date within the last 7 days, not in the future.");
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("tells an owner of a gym without income categories and refuses to register", () => {
    const { dialog, onSubmit } = show("owner", []);
    expect(dialog.getByText("The gym has no Services income category. Create one in Finances first.")).toBeInTheDocument();
    fireEvent.click(dialog.getByRole("button", { name: "Register" }));
    expect(dialog.getByRole("alert")).toHaveTextContent("Pick a category.");
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("sends an owner's typed amount under the chosen category", () => {
    const { dialog, onSubmit } = show("owner");
    fireEvent.change(dialog.getByLabelText("Amount (USD)"), { target: { value: "35,5" } });
    fireEvent.click(dialog.getByRole("button", { name: "Register" }));
    expect(onSubmit).toHaveBeenCalledWith({ amount: 35.5, categoryId: "c1", paidOn: today });
  });
});

describe("RejectionBanner", () => {
  it("shows each refusal's lead and reason, and dismisses one without moving the others", () => {
    servicesStore.setState({
      rejections: [
        { id: "q1", fn: "create_service_appointment", code: "SLOT_TAKEN" },
        { id: "q2", fn: "register_service_payment", code: "NOT_ALLOWED" },
        { id: "q3", fn: "sell_service_pack", code: null },
      ],
    });
    render(<RejectionBanner />);
    const notices = () => screen.getAllByRole("button", { name: "Dismiss" }).map((b) => b.parentElement!.textContent);
    expect(notices()).toEqual([
      expect.stringMatching(/^A booking was not saved\. That time slot is already taken/),
      expect.stringMatching(/^A payment was not registered\. This payment was refused\./),
      "A pack sale was not saved. Something went wrong. Please try again.",
    ]);
    fireEvent.click(screen.getAllByRole("button", { name: "Dismiss" })[1]);
    expect(notices()).toEqual([expect.stringMatching(/^A booking/), expect.stringMatching(/^A pack sale/)]);
  });
});
