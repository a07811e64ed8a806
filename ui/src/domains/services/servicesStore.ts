/** The one store of the services screens: the gym's narrowed snapshot and every services write. */
import { createStore, useStore, type StoreApi } from "zustand";
import { localDb, randomUuid, type LocalDb } from "../../lib/db";
import { serviceErrorCode } from "../../lib/serviceErrors";
import { toUserMessage } from "../../errors/toUserMessage";
import { registerDomainStoreReset } from "../../session/resetDomainStores";
import { gymStore } from "../../session/gym/gymStore";
import { markPendingSync } from "../../sync/push/pendingRows";
import { enqueueRpc } from "../../sync/queue/rpcQueue";
import { registerMadePatientDiscard } from "../../sync/queue/patientsMadeForCalls";
import type { RpcQueueEntry } from "../../sync/rpcTypes";
import { isServiceRpc } from "../../sync/queue/serviceRpc";
import { syncService, type RpcDeadLetterListener } from "../../sync/engine/syncService";
import type { TimeOffInput, WindowInput } from "./availability/availabilityRules";
import {
  addAvailability,
  addTimeOff,
  removeAvailability,
  removeTimeOff,
  setTimezone,
} from "./availability/availabilityWrites";
import {
  assignPractitioner,
  saveService,
  setServiceActive,
  unassignPractitioner,
  updateService,
} from "./catalogue/catalogueWrites";
import {
  addAttendee,
  cancelAppointment,
  cancelAttendance,
  createAppointment,
  markAttendance,
  type AppointmentRequest,
  type AttendanceMark,
} from "./agenda/appointmentWrites";
import { registerPackPayment, registerSessionPayment, sellPack, type PackSale } from "./packs/paymentWrites";
import type { ServicePayment } from "./packRules";
import type { PatientChoice, PatientResolveDeps } from "./agenda/resolvePatient";
import { narrowSnapshotForPractitioner } from "./narrowSnapshotForPractitioner";
import type { ServiceChanges, ServiceInput } from "./catalogue/serviceRules";
import type { ServiceRejection, ServicesSnapshot, ServicesViewer } from "./servicesModel";
import { loadServicesSnapshot } from "./servicesSnapshot";
import type { PatientConsent } from "./patients/consentRules";
import type { PatientNote } from "./patients/noteRules";
import { patientActions, type PatientActions } from "./patients/patientWrites";
import { discardUnusedPatientMadeFor } from "./patients/patientMadeForCall";
import { requireActionContext, type ServicesActionContext, type ServicesWriteDeps } from "./servicesWriteDeps";

export interface ServicesData {
  gymId: string | null;
  viewer: ServicesViewer | null;
  snapshot: ServicesSnapshot | null;
  loading: boolean;
  error: string | null;
  rejections: ServiceRejection[];
  patientNotes: Record<string, PatientNote[]>;
  patientConsents: Record<string, PatientConsent[]>;
  noteProfileNames: Record<string, string>;
}

export interface ServicesState extends ServicesData, PatientActions {
  load(gymId: string, viewer: ServicesViewer): Promise<void>;
  reload(): Promise<void>;
  noteRejection(entry: RpcQueueEntry, error: unknown): void;
  dismissRejection(id: string): void;
  saveService(input: ServiceInput): Promise<string>;
  /** Writes only the given fields: the ones the dialog's user changed. */
  updateService(serviceId: string, changes: ServiceChanges): Promise<void>;
  setServiceActive(serviceId: string, active: boolean): Promise<void>;
  assignPractitioner(serviceId: string, practitionerId: string): Promise<void>;
  unassignPractitioner(assignmentId: string): Promise<void>;
  setTimezone(zone: string): Promise<void>;
  addAvailability(practitionerId: string, input: WindowInput): Promise<void>;
  removeAvailability(windowId: string): Promise<void>;
  addTimeOff(practitionerId: string, input: TimeOffInput): Promise<void>;
  removeTimeOff(timeOffId: string): Promise<void>;
  createAppointment(request: AppointmentRequest): Promise<void>;
  addAttendee(appointmentId: string, patient: PatientChoice): Promise<void>;
  cancelAttendance(seatId: string): Promise<void>;
  cancelAppointment(appointmentId: string): Promise<void>;
  markAttendance(seatId: string, status: AttendanceMark): Promise<void>;
  sellPack(sale: PackSale): Promise<string>;
  registerSessionPayment(seatId: string, payment: ServicePayment): Promise<void>;
  registerPackPayment(packId: string, payment: ServicePayment): Promise<void>;
}

export function initialServicesData(): ServicesData {
  return {
    gymId: null,
    viewer: null,
    snapshot: null,
    loading: false,
    error: null,
    rejections: [],
    patientNotes: {},
    patientConsents: {},
    noteProfileNames: {},
  };
}

export interface ServicesStoreDeps {
  db?: LocalDb;
  readSnapshot?: (gymId: string) => Promise<ServicesSnapshot>;
  markPendingSync?: (table: string, id: string) => Promise<void>;
  sync: { syncAfterWrite(): Promise<void>; refreshRpcQueueStatus(): Promise<void> };
  enqueueRpc?: ServicesWriteDeps["enqueueRpc"];
  subscribeRpcDeadLetter?: (listener: RpcDeadLetterListener) => () => void;
  onGymTimezone?: (gymId: string, zone: string) => void;
  now?: () => number;
  newId?: () => string;
}

const LOG = "[servicesStore]";

export function createServicesStore(deps: ServicesStoreDeps): StoreApi<ServicesState> {
  const db = deps.db ?? localDb;
  const readSnapshot = deps.readSnapshot ?? ((gymId: string) => loadServicesSnapshot(gymId, db));

  const store = createStore<ServicesState>()((set, get) => {
    const writeDeps: ServicesWriteDeps = {
      db,
      markPendingSync: deps.markPendingSync ?? markPendingSync,
      sync: deps.sync,
      enqueueRpc: deps.enqueueRpc ?? enqueueRpc,
      now: deps.now ?? (() => Date.now()),
      newId: deps.newId ?? randomUuid,
      reload: () => get().reload(),
      onGymTimezone: deps.onGymTimezone ?? (() => {}),
    };

    // Booking a new external person registers the patient through the patient action first.
    const bookingDeps: PatientResolveDeps = {
      ...writeDeps,
      createExternalPatient: (input) => get().createExternalPatient(input),
    };

    function withContext<A extends unknown[], R>(
      write: (context: ServicesActionContext, deps: ServicesWriteDeps, ...args: A) => Promise<R>,
    ): (...args: A) => Promise<R> {
      return async (...args) => write(requireActionContext(get()), writeDeps, ...args);
    }

    return {
      ...initialServicesData(),

      async load(gymId, viewer) {
        // Another gym's snapshot must not stand in for this one's while it loads.
        const keep = get().gymId === gymId ? {} : { snapshot: null };
        set({ ...keep, gymId, viewer, loading: true, error: null });
        try {
          const snapshot = await readSnapshot(gymId);
          const current = get();
          if (current.gymId !== gymId || !current.viewer) return;
          // Narrowed for the viewer now, so a role that changed during the read is honoured.
          set({ snapshot: narrowSnapshotForPractitioner(snapshot, current.viewer), loading: false });
        } catch (error) {
          if (get().gymId !== gymId) return;
          set({ error: toUserMessage(error), loading: false });
        }
      },

      async reload() {
        const { gymId, viewer } = get();
        if (!gymId || !viewer) return;
        await get().load(gymId, viewer);
      },

      noteRejection(entry, error) {
        if (!isServiceRpc(entry.fn)) return;
        const notice: ServiceRejection = { id: entry.id, fn: entry.fn, code: serviceErrorCode(error) };
        set({ rejections: [...get().rejections.filter((r) => r.id !== entry.id), notice] });
        get()
          .reload()
          .catch((failure: unknown) => console.warn(`${LOG} reload after a refused call failed:`, failure));
      },

      dismissRejection(id) {
        set({ rejections: get().rejections.filter((r) => r.id !== id) });
      },

      saveService: withContext(saveService),
      updateService: withContext(updateService),
      setServiceActive: withContext(setServiceActive),
      assignPractitioner: withContext(assignPractitioner),
      unassignPractitioner: withContext(unassignPractitioner),
      setTimezone: withContext(setTimezone),
      addAvailability: withContext(addAvailability),
      removeAvailability: withContext(removeAvailability),
      addTimeOff: withContext(addTimeOff),
      removeTimeOff: withContext(removeTimeOff),
      createAppointment: async (request) => createAppointment(requireActionContext(get()), bookingDeps, request),
      addAttendee: async (appointmentId, patient) =>
        addAttendee(requireActionContext(get()), bookingDeps, appointmentId, patient),
      cancelAttendance: withContext(cancelAttendance),
      cancelAppointment: withContext(cancelAppointment),
      markAttendance: withContext(markAttendance),
      sellPack: withContext(sellPack),
      registerSessionPayment: withContext(registerSessionPayment),
      registerPackPayment: withContext(registerPackPayment),
      ...patientActions(get, set, writeDeps),
    };
  });

  deps.subscribeRpcDeadLetter?.((entry, error) => store.getState().noteRejection(entry, error));
  return store;
}

function applyActiveGymTimezone(gymId: string, zone: string): void {
  const gym = gymStore.getState().gym;
  if (gym && gym.id === gymId && gym.timezone !== zone) gymStore.setState({ gym: { ...gym, timezone: zone } });
}

export const servicesStore: StoreApi<ServicesState> = createServicesStore({
  sync: syncService,
  subscribeRpcDeadLetter: (listener) => syncService.subscribeRpcDeadLetter(listener),
  onGymTimezone: applyActiveGymTimezone,
});

registerDomainStoreReset("servicesStore", () => servicesStore.setState(initialServicesData()));
// The sync queue remembers the patient a queued booking registered; what becomes of it is ours to say.
registerMadePatientDiscard(discardUnusedPatientMadeFor);

export function useServicesStore<T>(selector: (state: ServicesState) => T): T {
  return useStore(servicesStore, selector);
}
