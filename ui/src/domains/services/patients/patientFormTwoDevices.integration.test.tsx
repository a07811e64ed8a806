// Two devices over the local backend: a patient's form left open on one never undoes the other's change of a field it did not touch.
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useStore, type StoreApi } from "zustand";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { startTwoDevices, type TwoDevices } from "../../../../test/twoDevices";
import type { ServicesState } from "../servicesStore";

let devices: TwoDevices;
// Device B's own store, dialog and toasts, on its mirror.
let store: StoreApi<ServicesState>;
let PatientModal: typeof import("./PatientModal").PatientModal;
let ToastProvider: typeof import("../../../components/toasts").ToastProvider;

beforeAll(async () => {
  devices = await startTwoDevices("patient-form", "correct horse 1", "KORVANE_PATIENT_FORM_TEST_BACKEND_PORT");
  // Imported after the devices started, so these are device B's modules (the last stack started), sharing its mirror.
  ({ servicesStore: store } = await import("../servicesStore"));
  ({ PatientModal } = await import("./PatientModal"));
  ({ ToastProvider } = await import("../../../components/toasts"));
  // B's cycles are run by the test, through its stack, when it says so.
  const { syncService } = await import("../../../sync/engine/syncService");
  vi.spyOn(syncService, "syncAfterWrite").mockResolvedValue();
}, 180_000);

afterAll(async () => {
  cleanup();
  await devices?.stop();
}, 60_000);

function Dialog({ patientId }: { patientId: string }) {
  const snapshot = useStore(store, (state) => state.snapshot);
  if (!snapshot) return null;
  return (
    <PatientModal
      patientId={patientId}
      onClose={() => {}}
      snapshot={snapshot}
      role="admin"
      userId={devices.b.userId}
      onOpenAppointment={() => {}}
    />
  );
}

describe("a patient's form open on device B while device A changes the phone", () => {
  it("keeps A's phone and B's notes on the server and both mirrors, once B saves", async () => {
    const { a, b, gymId } = devices;
    const patientId = await devices.seeded("gym_service_patients", {
      full_name: "Ada Client",
      phone: "555-0100",
      created_by: devices.owner.id,
    });
    await store.getState().load(gymId, { role: "admin", userId: b.userId });
    render(
      <ToastProvider>
        <Dialog patientId={patientId} />
      </ToastProvider>,
    );
    const dialog = within(await screen.findByRole("dialog"));
    fireEvent.click(dialog.getByRole("button", { name: "Edit" }));
    fireEvent.change(dialog.getByLabelText("Reception notes"), { target: { value: "Knee surgery in 2024" } });

    await a.sql("UPDATE gym_service_patients SET phone = '555-0199', pending_sync = 1 WHERE id = ?", [patientId]);
    await a.service.sync();
    await b.service.sync();
    await store.getState().reload();
    expect(await b.rows("SELECT phone FROM gym_service_patients WHERE id = ?", [patientId])).toEqual([{ phone: "555-0199" }]);
    // The form still shows what it opened with; only what its user typed is theirs.
    expect(dialog.getByLabelText("Phone")).toHaveValue("555-0100");

    fireEvent.click(dialog.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Patient saved")).toBeInTheDocument();
    await devices.syncBoth();

    const expected = { phone: "555-0199", notes: "Knee surgery in 2024" };
    expect(await devices.onServer("gym_service_patients", "phone, notes", patientId)).toEqual([expected]);
    const inStep = [{ ...expected, pending_sync: 0 }];
    expect(await devices.onBothMirrors("gym_service_patients", "phone, notes", patientId)).toEqual([inStep, inStep]);
  }, 120_000);
});
