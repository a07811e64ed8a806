/** `classStore`: the gym's weekly series, the materialised weeks with seat counts, and class bookings. */
import { createStore, useStore, type StoreApi } from "zustand";
import { backendClient } from "../../backend/backendClient";
import { toUserMessage } from "../../errors/toUserMessage";
import { localDb } from "../../lib/db";
import { gymStore } from "../../session/gym/gymStore";
import { registerDomainStoreReset } from "../../session/resetDomainStores";
import { markPendingSync, markPendingSyncMany } from "../../sync/push/pendingRows";
import { syncService } from "../../sync/engine/syncService";
import { scheduleSyncAfterUndoWindow, type UndoHandle } from "../../sync/push/undoWindow";
import { addDaysToDateKey, dateKeyToLocalDate, isWeekOpen, weekStartMonday } from "./classDates";
import type {
  AttendanceMark,
  ClassBooking,
  ClassInstanceInput,
  ClassInstancePatch,
  ClassTemplate,
  ClassTemplateInput,
  MemberBooking,
  WeekClassInstance,
} from "./classModel";
import {
  classSeatCounts,
  materializedTemplateIds,
  readInstanceBookings,
  readLiveGymInstances,
  readProfileBookings,
  readTemplates,
  readWeekInstanceRows,
} from "./classReads";
import { mapClassInstance } from "./classRows";
import {
  guardClassWrite,
  deviceToday,
  editInstance,
  editTemplate,
  endSeries,
  insertAdHocInstance,
  insertTemplate,
  isClassAdmin,
  materializeWeek,
  syncInBackground,
  tombstoneTemplate,
  writeAttendance,
  type ClassWriteDeps,
} from "./classWrites";

export interface EnsureWeekOptions {
  /** Waits for a materialisation of the same week that is already running, then fills the week again. */
  waitForRunning?: boolean;
}

export interface ClassData {
  templates: ClassTemplate[];
  instancesByWeek: Record<string, WeekClassInstance[]>;
  materializedTemplateIdsByWeek: Record<string, Set<string>>;
  bookingsByInstance: Record<string, ClassBooking[]>;
  loading: boolean;
  error: string | null;
}

export interface ClassState extends ClassData {
  loadTemplates(gymId: string): Promise<void>;
  loadInstancesForWeek(gymId: string, date: Date): Promise<void>;
  loadBookingsForInstance(instanceId: string): Promise<void>;
  listMemberBookings(gymId: string, profileId: string, limit: number): Promise<MemberBooking[]>;
  createTemplate(gymId: string, input: ClassTemplateInput): Promise<void>;
  updateTemplate(templateId: string, patch: Partial<ClassTemplateInput>): Promise<void>;
  cancelSeries(templateId: string, fromIso: string): Promise<void>;
  deleteTemplate(templateId: string): Promise<UndoHandle>;
  ensureWeekInstances(gymId: string, date: Date, options?: EnsureWeekOptions): Promise<void>;
  createAdHocInstance(gymId: string, input: ClassInstanceInput): Promise<void>;
  updateInstance(instanceId: string, patch: ClassInstancePatch): Promise<void>;
  cancelInstance(instanceId: string): Promise<void>;
  markAttendance(bookingId: string, status: AttendanceMark): Promise<void>;
}

export const INITIAL_CLASS_STATE: ClassData = {
  templates: [],
  instancesByWeek: {},
  materializedTemplateIdsByWeek: {},
  bookingsByInstance: {},
  loading: false,
  error: null,
};

export type ClassStoreDeps = Partial<ClassWriteDeps>;

const LOG = "[classStore]";

// One entry per gym and week ("gymId|weekKey") for as long as the page lives; a reset leaves it.
const runningMaterializations = new Map<string, Promise<void>>();

export function createClassStore(overrides: ClassStoreDeps = {}): StoreApi<ClassState> {
  const deps: ClassWriteDeps = {
    db: overrides.db ?? localDb,
    // Read at each call: a store made at start-up follows the clock the page has now, not the one it had then.
    now: overrides.now ?? (() => Date.now()),
    role: overrides.role ?? (() => gymStore.getState().membership?.role ?? null),
    markPendingSync: overrides.markPendingSync ?? markPendingSync,
    markPendingSyncMany: overrides.markPendingSyncMany ?? markPendingSyncMany,
    syncAfterWrite: overrides.syncAfterWrite ?? (() => syncService.syncAfterWrite()),
    scheduleAfterUndoWindow: overrides.scheduleAfterUndoWindow ?? scheduleSyncAfterUndoWindow,
    backend: overrides.backend ?? backendClient,
    today: overrides.today,
  };

  return createStore<ClassState>()((set, get) => {
    async function reloadLoadedWeeks(gymId: string): Promise<void> {
      for (const weekKey of Object.keys(get().instancesByWeek)) {
        try {
          await get().loadInstancesForWeek(gymId, dateKeyToLocalDate(weekKey));
        } catch (error) {
          console.error(`${LOG} week reload after series edit failed:`, error);
        }
      }
    }

    async function fillWeek(gymId: string, weekKey: string): Promise<void> {
      const inserted = await materializeWeek(deps, gymId, weekKey);
      if (inserted > 0) syncInBackground(deps);
    }

    return {
      ...INITIAL_CLASS_STATE,

      async loadTemplates(gymId) {
        set({ loading: true, error: null });
        try {
          const templates = await readTemplates(deps.db, gymId);
          set({ templates, loading: false });
        } catch (error) {
          set({ error: toUserMessage(error), loading: false });
          throw error;
        }
      },

      async loadInstancesForWeek(gymId, date) {
        const weekKey = weekStartMonday(date);
        set({ loading: true, error: null });
        try {
          const rows = await readWeekInstanceRows(deps.db, gymId, weekKey, addDaysToDateKey(weekKey, 6));
          const live = rows.filter((row) => !row.deletedAt).map(mapClassInstance);
          const counts = live.length > 0 ? await classSeatCounts(deps.db, live.map((instance) => instance.id)) : new Map<string, number>();
          const week = live.map((instance) => ({ ...instance, bookedCount: counts.get(instance.id) ?? 0 }));
          set((state) => ({
            instancesByWeek: { ...state.instancesByWeek, [weekKey]: week },
            materializedTemplateIdsByWeek: { ...state.materializedTemplateIdsByWeek, [weekKey]: materializedTemplateIds(rows) },
            loading: false,
          }));
        } catch (error) {
          set({ error: toUserMessage(error), loading: false });
          throw error;
        }
      },

      async loadBookingsForInstance(instanceId) {
        const bookings = await readInstanceBookings(deps.db, instanceId);
        set((state) => ({ bookingsByInstance: { ...state.bookingsByInstance, [instanceId]: bookings } }));
      },

      async listMemberBookings(gymId, profileId, limit) {
        const bookings = await readProfileBookings(deps.db, profileId);
        if (bookings.length === 0) return [];
        const instances = await readLiveGymInstances(deps.db, gymId, bookings.map((booking) => booking.instanceId));
        const byId = new Map(instances.map((instance) => [instance.id, instance]));
        const pairs: MemberBooking[] = [];
        for (const booking of bookings) {
          const instance = byId.get(booking.instanceId);
          if (instance) pairs.push({ booking, instance });
        }
        const key = (pair: MemberBooking) => `${pair.instance.date}${pair.instance.startTime}`;
        pairs.sort((a, b) => (key(a) < key(b) ? 1 : key(a) > key(b) ? -1 : 0));
        return pairs.slice(0, Math.max(0, limit));
      },

      async createTemplate(gymId, input) {
        await insertTemplate(deps, gymId, input);
        await get().loadTemplates(gymId);
      },

      async updateTemplate(templateId, patch) {
        const { gymId, instancesChanged } = await editTemplate(deps, templateId, patch);
        await get().loadTemplates(gymId);
        if (instancesChanged) await reloadLoadedWeeks(gymId);
      },

      async cancelSeries(templateId, fromIso) {
        const gymId = await endSeries(deps, templateId, fromIso);
        await get().loadTemplates(gymId);
        await reloadLoadedWeeks(gymId);
      },

      async deleteTemplate(templateId) {
        const { gymId, handle } = await tombstoneTemplate(deps, templateId, (id) => get().loadTemplates(id));
        await get().loadTemplates(gymId);
        return handle;
      },

      async ensureWeekInstances(gymId, date, options = {}) {
        const weekKey = weekStartMonday(date);
        if (!isClassAdmin(deps.role()) || !isWeekOpen(weekKey, deviceToday(deps))) {
          await get().loadInstancesForWeek(gymId, date);
          return;
        }
        const runKey = `${gymId}|${weekKey}`;
        let running = runningMaterializations.get(runKey);
        if (running && !options.waitForRunning) return;
        while (running) {
          await running.catch(() => undefined);
          running = runningMaterializations.get(runKey);
        }
        const run = fillWeek(gymId, weekKey);
        runningMaterializations.set(runKey, run);
        try {
          await run;
        } finally {
          runningMaterializations.delete(runKey);
        }
        await get().loadInstancesForWeek(gymId, date);
      },

      async createAdHocInstance(gymId, input) {
        await insertAdHocInstance(deps, gymId, input);
        await get().loadInstancesForWeek(gymId, dateKeyToLocalDate(input.date));
      },

      async updateInstance(instanceId, patch) {
        const { gymId, previousDate } = await editInstance(deps, instanceId, patch);
        await get().loadInstancesForWeek(gymId, dateKeyToLocalDate(previousDate));
      },

      async cancelInstance(instanceId) {
        guardClassWrite(deps.role());
        await get().updateInstance(instanceId, { status: "cancelled" });
      },

      async markAttendance(bookingId, status) {
        const instanceId = await writeAttendance(deps, bookingId, status);
        await get().loadBookingsForInstance(instanceId);
      },
    };
  });
}

export const classStore = createClassStore();

registerDomainStoreReset("classStore", () => classStore.setState({ ...INITIAL_CLASS_STATE }));

export function useClassStore<T>(selector: (state: ClassState) => T): T {
  return useStore(classStore, selector);
}

/** Returns when the active membership may write classes (owner or admin); throws otherwise. */
export function classWriteGuard(): void {
  guardClassWrite(gymStore.getState().membership?.role ?? null);
}
