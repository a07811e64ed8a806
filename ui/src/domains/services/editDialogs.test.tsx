// What the services edit dialogs hand the store: only what their user changed against what they opened with, whatever arrived meanwhile.
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ToastProvider } from "../../components/toasts";
import { ServiceModal } from "./catalogue/ServiceModal";
import { PatientModal } from "./patients/PatientModal";
import type { GymService, ServicesSnapshot } from "./servicesModel";
import { initialServicesData, servicesStore } from "./servicesStore";
import { emptySnapshot, patient } from "./snapshotFixture";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  servicesStore.setState(initialServicesData());
});

const ada = { ...patient("pat-1", "owner-1"), fullName: "Ada Client", phone: "555-0100" };
const massage: GymService = {
  id: "svc-1",
  gymId: "gym-1",
  name: "Massage",
  description: null,
  kind: "individual",
  durationMin: 45,
  price: 20,
  currency: "USD",
  capacity: 1,
  color: null,
  active: true,
  createdAt: new Date("2026-12-01T10:00:00Z"),
  updatedAt: new Date("2026-12-01T10:00:00Z"),
  syncedAt: null,
  pendingSync: false,
};

const onClose = vi.fn();

function patientDialog(snapshot: ServicesSnapshot): ReactElement {
  return (
    <ToastProvider>
      <PatientModal patientId="pat-1" onClose={onClose} snapshot={snapshot} role="owner" userId="owner-1" onOpenAppointment={() => {}} />
    </ToastProvider>
  );
}

function serviceDialog(snapshot: ServicesSnapshot): ReactElement {
  return <ServiceModal isOpen onClose={onClose} snapshot={snapshot} serviceId="svc-1" />;
}

const field = (label: string) => within(screen.getByRole("dialog")).getByLabelText(label);
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });

const CASES: {
  name: string;
  dialog(snapshot: ServicesSnapshot): ReactElement;
  opened: ServicesSnapshot;
  /** The snapshot after a pull brought the other device's change, while the dialog stayed open. */
  pulled: ServicesSnapshot;
  /** Opens the form and types what the user changed. */
  edit(): void;
  /** The store calls of a save, by action. */
  expected: Record<string, unknown[][]>;
}[] = [
  {
    name: "the patient form sends the notes typed, not the phone it opened with",
    dialog: patientDialog,
    opened: emptySnapshot({ patients: [ada] }),
    pulled: emptySnapshot({ patients: [{ ...ada, phone: "555-0199" }] }),
    edit() {
      fireEvent.click(screen.getByRole("button", { name: "Edit" }));
      type("Reception notes", "Knee surgery in 2024");
    },
    expected: { updatePatient: [["pat-1", { notes: "Knee surgery in 2024" }]] },
  },
  {
    name: "the patient form left as it opened sends nothing",
    dialog: patientDialog,
    opened: emptySnapshot({ patients: [ada] }),
    pulled: emptySnapshot({ patients: [{ ...ada, phone: "555-0199" }] }),
    edit() {
      fireEvent.click(screen.getByRole("button", { name: "Edit" }));
      type("Phone", "555-0100 ");
    },
    expected: { updatePatient: [] },
  },
  {
    name: "the service form sends the price typed, not the name and duration it opened with",
    dialog: serviceDialog,
    opened: emptySnapshot({ services: [massage] }),
    pulled: emptySnapshot({ services: [{ ...massage, name: "Deep massage", durationMin: 60 }] }),
    edit() {
      type("Price per session (USD)", "25");
    },
    expected: { updateService: [["svc-1", { price: 25 }]], saveService: [] },
  },
  {
    name: "the service form left as it opened sends nothing",
    dialog: serviceDialog,
    opened: emptySnapshot({ services: [massage] }),
    pulled: emptySnapshot({ services: [{ ...massage, name: "Deep massage" }] }),
    edit() {},
    expected: { updateService: [], saveService: [] },
  },
];

describe("an edit dialog saved after another device's change arrived", () => {
  it.each(CASES)("$name", async ({ dialog, opened, pulled, edit, expected }) => {
    const actions = {
      updatePatient: vi.fn(async () => {}),
      updateService: vi.fn(async () => {}),
      saveService: vi.fn(async () => "svc-1"),
    };
    servicesStore.setState(actions);
    onClose.mockClear();
    const { rerender } = render(dialog(opened));
    edit();
    rerender(dialog(pulled));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Save" }));

    // Either way the save ends as saved: the patient form closes, the service dialog closes.
    if (dialog === patientDialog) expect(await screen.findByText("Patient saved")).toBeInTheDocument();
    else await vi.waitFor(() => expect(onClose).toHaveBeenCalled());
    for (const [action, calls] of Object.entries(expected)) {
      expect(actions[action as keyof typeof actions].mock.calls).toEqual(calls);
    }
  });
});

describe("a private note's edit", () => {
  const note = {
    id: "note-1",
    gymId: "gym-1",
    patientId: "pat-1",
    authorId: "owner-1",
    body: "Right knee",
    createdAt: new Date("2026-12-01T10:00:00Z"),
    updatedAt: new Date("2026-12-01T10:00:00Z"),
    syncedAt: null,
    pendingSync: false,
    deletedAt: null,
  };

  it.each([
    ["saved as it opened writes nothing", "Right knee ", []],
    ["saved with a new text writes that text", "Left knee", [["note-1", "Left knee"]]],
  ])("%s", async (_name, typed, expected) => {
    const updatePatientNote = vi.fn(async () => {});
    servicesStore.setState({
      patientNotes: { "pat-1": [note] },
      updatePatientNote,
      loadPatientNotes: async () => {},
      loadPatientConsents: async () => {},
    });
    render(patientDialog(emptySnapshot({ patients: [ada] })));
    const notes = within(screen.getByRole("region", { name: "Notes" }));
    fireEvent.click(notes.getByRole("button", { name: "Edit" }));
    fireEvent.change(notes.getByLabelText("Edit note"), { target: { value: typed } });
    fireEvent.click(notes.getByRole("button", { name: "Save" }));
    await vi.waitFor(() => expect(notes.queryByLabelText("Edit note")).toBeNull());
    expect(updatePatientNote.mock.calls).toEqual(expected);
  });
});
