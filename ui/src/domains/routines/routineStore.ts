/** `routineStore`: the active gym's templates and personal routines, and every change to them. */
import { createStore, useStore, type StoreApi } from "zustand";
import { localDb, randomUuid, type LocalDb } from "../../lib/db";
import { listReadStarts } from "../../lib/listReads";
import { authStore } from "../../session/authStore";
import { gymStore } from "../../session/gym/gymStore";
import { registerDomainStoreReset } from "../../session/resetDomainStores";
import { isAdminRole } from "../../lib/rolePolicy";
import { registerUserMessages } from "../../errors/userMessages";
import { toUserMessage } from "../../errors/toUserMessage";
import { markPendingSync } from "../../sync/push/pendingRows";
import { enqueueRpc } from "../../sync/queue/rpcQueue";
import { syncService } from "../../sync/engine/syncService";
import { scheduleSyncAfterUndoWindow, type UndoHandle } from "../../sync/push/undoWindow";
import { runPerTarget, type BulkTargetResult } from "./bulkAssign";
import {
  NOT_A_TEMPLATE,
  ROUTINE_NOT_FOUND,
  TEMPLATE_NOT_FOUND,
  type Routine,
  type RoutineDraft,
  type RoutineEdit,
  type RoutinePatch,
  type RoutineWithDays,
} from "./routineModel";
import { readGymRoutines, readRoutineDetail } from "./routineReads";
import * as writes from "./routineWrites";

registerUserMessages([ROUTINE_NOT_FOUND, TEMPLATE_NOT_FOUND, NOT_A_TEMPLATE]);

const LOG = "[routineStore]";

export interface RoutineData {
  routines: Routine[];
  templates: Routine[];
  /** The gym whose routines and templates the lists hold, once a read of them answered; null before. */
  loadedFor: string | null;
  /** A read of a gym's routines not held yet runs: a reload of the routines shown leaves this false. */
  loading: boolean;
  error: string | null;
}

export interface RoutineState extends RoutineData {
  loadForGym(gymId: string): Promise<void>;
  loadRoutineDetail(id: string): Promise<RoutineWithDays>;
  createRoutine(draft: RoutineDraft): Promise<Routine>;
  updateRoutine(id: string, patch: RoutinePatch): Promise<void>;
  /** Saves a builder edit: only what it changed, over the routine as the mirror holds it now. */
  saveRoutineEdit(id: string, edit: RoutineEdit): Promise<void>;
  deleteRoutine(id: string): Promise<UndoHandle>;
  assignTemplateToClient(templateId: string, clientId: string): Promise<Routine>;
  assignTemplateToClients(templateId: string, clientIds: readonly string[]): Promise<BulkTargetResult[]>;
}

export const INITIAL_ROUTINE_DATA: RoutineData = { routines: [], templates: [], loadedFor: null, loading: false, error: null };

export interface RoutineStoreDeps {
  sync: { syncAfterWrite(): Promise<void>; refreshRpcQueueStatus(): Promise<void> };
  db?: LocalDb;
  /** Epoch milliseconds. */
  now?: () => number;
  newId?: () => string;
  enqueueRpc?: (fn: string, args: Record<string, unknown>) => Promise<string>;
  markPendingSync?: (table: string, id: string) => Promise<void>;
  scheduleAfterUndoWindow?: (callback: () => void) => unknown;
  /** Who assigns a template: the signed-in profile and whether they act as the gym's owner or admin. */
  actor?: () => writes.AssignmentActor;
}

function newestFirst(list: readonly Routine[]): Routine[] {
  return [...list].sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
}

function replaced(list: readonly Routine[], routine: Routine): Routine[] {
  return list.map((r) => (r.id === routine.id ? routine : r));
}

export function createRoutineStore(deps: RoutineStoreDeps): StoreApi<RoutineState> {
  const writeDeps: writes.RoutineWriteDeps = {
    db: deps.db ?? localDb,
    now: deps.now ?? (() => Date.now()),
    newId: deps.newId ?? randomUuid,
    enqueueRpc: deps.enqueueRpc ?? enqueueRpc,
    markPendingSync: deps.markPendingSync ?? markPendingSync,
  };
  const scheduleAfterUndoWindow = deps.scheduleAfterUndoWindow ?? scheduleSyncAfterUndoWindow;
  const actor = deps.actor ?? (() => ({ authorId: null, actsAsGymAdmin: false }));

  return createStore<RoutineState>()((set, get) => {
    function syncInBackground(): void {
      deps.sync.syncAfterWrite().catch((error: unknown) => console.error(`${LOG} background sync failed:`, error));
    }

    function refreshQueueInBackground(): void {
      deps.sync.refreshRpcQueueStatus().catch((error: unknown) => console.warn(`${LOG} queue status refresh failed:`, error));
    }

    /** Shows a routine the store has just rewritten, in the list its template flag now puts it in. */
    function showUpdated(routine: Routine): void {
      const id = routine.id;
      refreshQueueInBackground();
      syncInBackground();
      const inTemplates = get().templates.some((r) => r.id === id);
      const inRoutines = get().routines.some((r) => r.id === id);
      if (inTemplates === routine.isTemplate && inRoutines === !routine.isTemplate) {
        set({ templates: replaced(get().templates, routine), routines: replaced(get().routines, routine) });
      } else if (inTemplates || inRoutines) {
        // The template flag changed: the routine moves to the other list.
        set({ templates: get().templates.filter((r) => r.id !== id), routines: get().routines.filter((r) => r.id !== id) });
        if (routine.isTemplate) set({ templates: newestFirst([...get().templates, routine]) });
        else set({ routines: newestFirst([...get().routines, routine]) });
      }
    }

    function putAtHead(routine: Routine): void {
      if (routine.isTemplate) set({ templates: [routine, ...get().templates.filter((r) => r.id !== routine.id)] });
      else set({ routines: [routine, ...get().routines.filter((r) => r.id !== routine.id)] });
    }

    async function reloadGym(gymId: string | null, label: string): Promise<boolean> {
      if (!gymId) return false;
      try {
        await get().loadForGym(gymId);
        return true;
      } catch (error) {
        console.error(`${LOG} ${label}:`, error);
        return false;
      }
    }

    return {
      ...INITIAL_ROUTINE_DATA,

      async loadForGym(gymId) {
        set(listReadStarts(get().loadedFor, gymId));
        try {
          const lists = await readGymRoutines(gymId, writeDeps.db);
          set({ ...lists, loadedFor: gymId, loading: false });
        } catch (error) {
          set({ error: toUserMessage(error), loading: false });
          throw error;
        }
      },

      loadRoutineDetail: (id) => readRoutineDetail(id, writeDeps.db),

      async createRoutine(draft) {
        const routine = await writes.createRoutine(writeDeps, draft);
        syncInBackground();
        if (!routine.isTemplate && routine.clientId) {
          // Deactivated routines of the client change their badges.
          set({ routines: get().routines.map((r) => (r.clientId === routine.clientId ? { ...r, isActive: false } : r)) });
        }
        putAtHead(routine);
        return routine;
      },

      async updateRoutine(id, patch) {
        showUpdated(await writes.updateRoutine(writeDeps, id, patch));
      },

      async saveRoutineEdit(id, edit) {
        showUpdated(await writes.editRoutine(writeDeps, id, edit));
      },

      async deleteRoutine(id) {
        const deleted = await writes.deleteRoutine(writeDeps, id);
        // The tombstone stays local until the undo window is over.
        scheduleAfterUndoWindow(syncInBackground);
        set({ templates: get().templates.filter((r) => r.id !== id), routines: get().routines.filter((r) => r.id !== id) });
        return {
          deletedAtMs: deleted.deletedAtMs,
          async undo() {
            const restored = await deleted.restore();
            if (!restored) return false;
            if (restored.isTemplate) set({ templates: newestFirst([...get().templates.filter((r) => r.id !== id), restored]) });
            else set({ routines: newestFirst([...get().routines.filter((r) => r.id !== id), restored]) });
            await reloadGym(restored.gymId, "reload after undo failed");
            return true;
          },
        };
      },

      async assignTemplateToClient(templateId, clientId) {
        const copy = await writes.assignTemplateToClient(writeDeps, templateId, clientId, actor());
        refreshQueueInBackground();
        syncInBackground();
        if (!(await reloadGym(copy.gymId, "reload after assignment failed"))) putAtHead(copy);
        return copy;
      },

      assignTemplateToClients(templateId, clientIds) {
        return runPerTarget(clientIds, (clientId) => get().assignTemplateToClient(templateId, clientId));
      },
    };
  });
}

export const routineStore: StoreApi<RoutineState> = createRoutineStore({
  sync: syncService,
  actor: () => ({
    authorId: authStore.getState().profile?.id ?? null,
    actsAsGymAdmin: isAdminRole(gymStore.getState().membership?.role),
  }),
});

registerDomainStoreReset("routineStore", () => routineStore.setState(INITIAL_ROUTINE_DATA));

export function useRoutineStore<T>(selector: (state: RoutineState) => T): T {
  return useStore(routineStore, selector);
}
