/** `clientStore`: a gym's members and their dues plans, read from the mirror and written local-first. */
import { and, asc, desc, eq, inArray, isNotNull, isNull } from "drizzle-orm";
import { createStore, useStore, type StoreApi } from "zustand";
import { backendClient, type BackendClient } from "../../backend/backendClient";
import { mapMirrorMembership } from "../../session/gym/gymStore";
import { registerDomainStoreReset } from "../../session/resetDomainStores";
import {
  gymFinances,
  gymInviteCodes,
  gymMemberBilling,
  gymMemberships,
  gyms,
  localDb,
  profiles,
  randomUuid,
} from "../../lib/db";
import { toUserMessage } from "../../errors/toUserMessage";
import { listReadStarts } from "../../lib/listReads";
import { localDateKey, todayInTimeZone } from "../../lib/format";
import { createDuesPlanWithFirstPaymentArgs, registerDuesPaymentArgs, type DuesPaymentInput } from "../../sync/queue/duesRpc";
import { markPendingSync } from "../../sync/push/pendingRows";
import { holdRowsUntilQueued } from "../../sync/queue/queuedCallHolds";
import { enqueueRpc } from "../../sync/queue/rpcQueue";
import type { RpcArgs } from "../../sync/rpcTypes";
import { syncService } from "../../sync/engine/syncService";
import { isWithinUndoWindow, scheduleSyncAfterUndoWindow } from "../../sync/push/undoWindow";
import { mapMirrorClientProfile, mapMirrorDuesPlan, type ClientRow } from "./clientRow";
import { isDuesPeriod, nextPaidThrough, type DuesPeriod } from "./duesArithmetic";
import { randomJoinCode, type InviteCode } from "./joinCodes";
import { DuesRefusalError, InvalidDuesInputError, JoinRequestRefusalError } from "./memberErrors";
import { isListedCurrencyCode } from "../../lib/money/currencyCode";
import { MAX_AMOUNT } from "../../lib/money/parseAmount";
import { memberPaymentStatus, type PaymentStatus } from "./paymentState";

export type { ClientRow } from "./clientRow";
export type { InviteCode } from "./joinCodes";
export type { DuesPaymentInput } from "../../sync/queue/duesRpc";

export interface ClientFilter {
  search: string;
  status: "all" | PaymentStatus;
}

export interface DuesPlanInput {
  amount: number;
  currency: string;
  period: DuesPeriod;
  cycleStart: string;
}

export interface FirstDuesPaymentInput {
  categoryId: string;
  recordedBy: string;
}

export type FirstPaymentResult = "none" | "queued" | "failed";

export interface ClientState {
  clients: ClientRow[];
  /** The gym whose members `clients` holds, once a read of them answered; null before. */
  loadedFor: string | null;
  /** A read of a gym's members not held yet runs: a reload of the members shown leaves this false. */
  loading: boolean;
  error: string | null;
  filter: ClientFilter;
  setFilter(patch: Partial<ClientFilter>): void;
  loadClients(gymId: string): Promise<void>;
  approveClient(gymId: string, membershipId: string): Promise<void>;
  rejectClient(gymId: string, membershipId: string): Promise<void>;
  saveDuesPlan(gymId: string, profileId: string, input: DuesPlanInput, firstPayment?: FirstDuesPaymentInput): Promise<FirstPaymentResult>;
  /** Sets only the fields an edit of a live plan changed; the other fields keep what the mirror holds. */
  updateDuesPlan(gymId: string, planId: string, changes: Partial<DuesPlanInput>): Promise<void>;
  registerDuesPayment(gymId: string, recorderId: string, memberId: string, payment: DuesPaymentInput): Promise<void>;
  setDuesPaused(gymId: string, memberId: string, paused: boolean): Promise<void>;
  removeDuesPlan(gymId: string, memberId: string): Promise<void>;
  generateInviteCode(gymId: string, options: InviteCodeOptions): Promise<InviteCode>;
}

export interface InviteCodeOptions {
  expiresAt: Date | number;
  /** Null for a code without a use limit. */
  maxUses: number | null;
}

type ClientData = Pick<ClientState, "clients" | "loadedFor" | "loading" | "error" | "filter">;

export const INITIAL_CLIENT_STATE: ClientData = {
  clients: [],
  loadedFor: null,
  loading: false,
  error: null,
  filter: { search: "", status: "all" },
};

export interface ClientStoreDeps {
  backend: Pick<BackendClient, "rpc" | "auth">;
  sync: { syncAfterWrite(): Promise<void>; refreshRpcQueueStatus(): Promise<void> };
  now?: () => number;
  scheduleAfterUndoWindow?: (callback: () => void) => unknown;
}

export interface ClientStore extends StoreApi<ClientState> {
  /** Back to the initial state; loads still running then leave the state alone. */
  reset(): void;
}

const LOG = "[clientStore]";
const BILLING = "gym_member_billing";
// Bound parameters per statement stay far below SQLite's limit.
const ID_CHUNK = 500;
const DATE_KEY = /^(\d{4})-(\d{2})-(\d{2})$/;

type BillingRow = typeof gymMemberBilling.$inferSelect;

/** A dues payment as the mirror holds it until the server's own copy arrives. */
interface OptimisticPayment {
  /** The call's idempotency key and the finance row's id. */
  key: string;
  gymId: string;
  planId: string;
  memberId: string;
  categoryId: string;
  amount: number;
  currency: string;
  recordedBy: string;
  transactionDate: string;
  paidThrough: string;
}

function isDateKey(value: unknown): value is string {
  if (typeof value !== "string") return false;
  const match = DATE_KEY.exec(value);
  if (!match) return false;
  const [year, month, day] = match.slice(1).map(Number);
  const date = new Date(Date.UTC(year, month - 1, day));
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

function isAmount(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 && value <= MAX_AMOUNT;
}

function checkPlanInput(input: DuesPlanInput): void {
  if (!isAmount(input.amount)) throw new InvalidDuesInputError("amount");
  if (!isListedCurrencyCode(input.currency)) throw new InvalidDuesInputError("currency");
  if (!isDuesPeriod(input.period)) throw new InvalidDuesInputError("period");
  if (!isDateKey(input.cycleStart)) throw new InvalidDuesInputError("cycleStart");
}

const PLAN_FIELDS = ["amount", "currency", "period", "cycleStart"] as const;

function planInputOf(row: BillingRow): DuesPlanInput {
  return { amount: Number(row.amount), currency: row.currency, period: row.period as DuesPeriod, cycleStart: row.cycleStart };
}

function definedPlanFields(changes: Partial<DuesPlanInput>): Partial<DuesPlanInput> {
  const out: Partial<DuesPlanInput> = {};
  for (const field of PLAN_FIELDS) if (changes[field] !== undefined) Object.assign(out, { [field]: changes[field] });
  return out;
}

function checkPaymentInput(payment: DuesPaymentInput): void {
  if (typeof payment.categoryId !== "string" || payment.categoryId === "") throw new InvalidDuesInputError("categoryId");
  if (!isAmount(payment.amount)) throw new InvalidDuesInputError("amount");
  if (!isDateKey(payment.transactionDate)) throw new InvalidDuesInputError("transactionDate");
}

function errorCode(error: unknown): string | undefined {
  const code = (error as { code?: unknown } | null)?.code;
  return typeof code === "string" ? code : undefined;
}

function chunks<T>(items: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let at = 0; at < items.length; at += size) out.push(items.slice(at, at + size));
  return out;
}

export function createClientStore(deps: ClientStoreDeps): ClientStore {
  const now = deps.now ?? (() => Date.now());
  const scheduleAfterUndoWindow = deps.scheduleAfterUndoWindow ?? scheduleSyncAfterUndoWindow;
  // Bumped by reset, so a load that began for the previous session cannot fill the new one.
  let epoch = 0;
  // Only the latest load answers: a slower one for the gym shown before must not replace it.
  let latestLoad = 0;

  const store = createStore<ClientState>()((set, get) => {
    function syncInBackground(): void {
      deps.sync.syncAfterWrite().catch((error: unknown) => console.warn(`${LOG} background sync failed:`, error));
    }

    function refreshQueueInBackground(): void {
      deps.sync.refreshRpcQueueStatus().catch((error: unknown) => console.warn(`${LOG} queue status refresh failed:`, error));
    }

    // The write has happened: a failing re-read must not report it as failed (a retry would
    // repeat it). The re-read sets `error` for the screen itself.
    async function reloadAfterWrite(gymId: string): Promise<void> {
      try {
        await get().loadClients(gymId);
      } catch (error) {
        console.warn(`${LOG} reload after a write failed:`, error);
      }
    }

    async function gymToday(gymId: string): Promise<string> {
      try {
        const row = await localDb.select({ timezone: gyms.timezone }).from(gyms).where(eq(gyms.id, gymId)).get();
        return todayInTimeZone(row?.timezone, now());
      } catch (error) {
        console.warn(`${LOG} gym timezone unavailable, using the device day:`, error);
        return localDateKey(now());
      }
    }

    // With several live plans for one member (never made by this program), the oldest is used
    // everywhere, so the list and the dues actions always agree.
    async function findLiveDuesPlan(gymId: string, profileId: string): Promise<BillingRow | undefined> {
      return localDb
        .select()
        .from(gymMemberBilling)
        .where(and(eq(gymMemberBilling.gymId, gymId), eq(gymMemberBilling.profileId, profileId), isNull(gymMemberBilling.deletedAt)))
        .orderBy(asc(gymMemberBilling.createdAt), asc(gymMemberBilling.id))
        .get();
    }

    async function findRemovedDuesPlan(gymId: string, profileId: string): Promise<BillingRow | undefined> {
      return localDb
        .select()
        .from(gymMemberBilling)
        .where(and(eq(gymMemberBilling.gymId, gymId), eq(gymMemberBilling.profileId, profileId), isNotNull(gymMemberBilling.deletedAt)))
        .orderBy(desc(gymMemberBilling.deletedAt), asc(gymMemberBilling.id))
        .get();
    }

    async function readClients(gymId: string): Promise<ClientRow[]> {
      const memberships = await localDb
        .select()
        .from(gymMemberships)
        .where(and(eq(gymMemberships.gymId, gymId), eq(gymMemberships.role, "client"), isNull(gymMemberships.deletedAt)))
        .orderBy(desc(gymMemberships.joinedAt), asc(gymMemberships.id));
      if (memberships.length === 0) return [];

      const profileIds = [...new Set(memberships.map((m) => m.profileId))];
      const profileRows = [];
      for (const ids of chunks(profileIds, ID_CHUNK)) {
        profileRows.push(...(await localDb.select().from(profiles).where(inArray(profiles.id, ids))));
      }
      const profilesById = new Map(profileRows.map((row) => [row.id, mapMirrorClientProfile(row)]));
      const planRows = await localDb
        .select()
        .from(gymMemberBilling)
        .where(and(eq(gymMemberBilling.gymId, gymId), isNull(gymMemberBilling.deletedAt)))
        .orderBy(asc(gymMemberBilling.createdAt), asc(gymMemberBilling.id));
      const plansByProfile = new Map<string, ReturnType<typeof mapMirrorDuesPlan>>();
      for (const row of planRows) {
        if (!plansByProfile.has(row.profileId)) plansByProfile.set(row.profileId, mapMirrorDuesPlan(row));
      }

      const hidden = memberships.filter((m) => !profilesById.has(m.profileId)).map((m) => m.profileId);
      if (hidden.length > 0) {
        console.warn(LOG, hidden.length, "membership(s) of gym", gymId, "hidden — profile not available locally:", hidden);
      }

      const today = await gymToday(gymId);
      const nowMs = now();
      const rows: ClientRow[] = [];
      for (const row of memberships) {
        const profile = profilesById.get(row.profileId);
        if (!profile) continue;
        const membership = mapMirrorMembership(row);
        const billing = plansByProfile.get(row.profileId) ?? null;
        rows.push({ membership, profile, billing, paymentStatus: memberPaymentStatus(membership, billing, today, nowMs) });
      }
      return rows;
    }

    async function loadClients(gymId: string): Promise<void> {
      const started = epoch;
      const ticket = ++latestLoad;
      const answers = () => started === epoch && ticket === latestLoad;
      set(listReadStarts(get().loadedFor, gymId));
      try {
        const clients = await readClients(gymId);
        if (answers()) set({ clients, loadedFor: gymId, loading: false });
      } catch (error) {
        if (answers()) set({ error: toUserMessage(error), loading: false });
        throw error;
      }
    }

    async function answerJoinRequest(fn: "approve_gym_member" | "reject_gym_member", membershipId: string): Promise<void> {
      const { error } = await deps.backend.rpc(fn, { p_membership_id: membershipId });
      if (!error) return;
      const code = errorCode(error);
      if (code === "P0002") throw new JoinRequestRefusalError("membership_not_pending", error);
      if (code === "42501") throw new JoinRequestRefusalError("membership_not_allowed", error);
      throw error;
    }

    async function answerAndReload(fn: "approve_gym_member" | "reject_gym_member", gymId: string, membershipId: string) {
      await answerJoinRequest(fn, membershipId);
      // Answering again after a failed sync is harmless: the server then says it is no longer pending.
      await deps.sync.syncAfterWrite();
      await reloadAfterWrite(gymId);
    }

    /**
     * Writes the optimistic finance row and the advanced paid-through date, then queues the
     * call; a failure at any step undoes the steps before it, so either all three stand or none.
     */
    async function writePaymentThenQueue(payment: OptimisticPayment, call: { fn: string; args: RpcArgs }): Promise<void> {
      // From the first write on, a pull in flight leaves these rows alone.
      const release = holdRowsUntilQueued(call.fn, call.args);
      try {
        await writePaymentRowsThenQueue(payment, call);
      } finally {
        release();
      }
    }

    async function writePaymentRowsThenQueue(payment: OptimisticPayment, call: { fn: string; args: RpcArgs }): Promise<void> {
      const plan = await localDb
        .select({ paidThrough: gymMemberBilling.paidThrough, updatedAt: gymMemberBilling.updatedAt })
        .from(gymMemberBilling)
        .where(eq(gymMemberBilling.id, payment.planId))
        .get();
      let inserted = false;
      let advanced = false;
      try {
        await localDb.insert(gymFinances).values({
          id: payment.key,
          gymId: payment.gymId,
          categoryId: payment.categoryId,
          amount: payment.amount,
          currency: payment.currency,
          description: null,
          clientId: payment.memberId,
          recordedBy: payment.recordedBy,
          transactionDate: payment.transactionDate,
          source: "dues",
          createdAt: new Date(now()),
          pendingSync: false,
        });
        inserted = true;
        await localDb
          .update(gymMemberBilling)
          .set({ paidThrough: payment.paidThrough, updatedAt: new Date(now()) })
          .where(eq(gymMemberBilling.id, payment.planId));
        advanced = true;
        await enqueueRpc(call.fn, call.args);
      } catch (error) {
        try {
          if (advanced && plan) {
            await localDb
              .update(gymMemberBilling)
              .set({ paidThrough: plan.paidThrough, updatedAt: plan.updatedAt })
              .where(eq(gymMemberBilling.id, payment.planId));
          }
          if (inserted) await localDb.delete(gymFinances).where(eq(gymFinances.id, payment.key));
        } catch (undoError) {
          console.error(`${LOG} could not undo a payment that was not queued:`, undoError);
        }
        throw error;
      }
    }

    async function queueFirstDuesPayment(
      gymId: string,
      profileId: string,
      planId: string,
      input: DuesPlanInput,
      firstPayment: FirstDuesPaymentInput,
      previousPaidThrough: string | null,
    ): Promise<FirstPaymentResult> {
      const key = randomUuid();
      const payment: OptimisticPayment = {
        key,
        gymId,
        planId,
        memberId: profileId,
        categoryId: firstPayment.categoryId,
        amount: input.amount,
        currency: input.currency,
        recordedBy: firstPayment.recordedBy,
        transactionDate: input.cycleStart,
        paidThrough: nextPaidThrough({ cycleStart: input.cycleStart, period: input.period, paidThrough: previousPaidThrough }),
      };
      try {
        await writePaymentThenQueue(payment, {
          fn: "create_dues_plan_with_first_payment",
          args: createDuesPlanWithFirstPaymentArgs({ id: planId, gymId, profileId, ...input }, firstPayment.categoryId, key),
        });
      } catch (error) {
        console.warn(`${LOG} first dues payment was not recorded (plan is saved):`, error);
        return "failed";
      }
      refreshQueueInBackground();
      return "queued";
    }

    async function saveDuesPlan(
      gymId: string,
      profileId: string,
      input: DuesPlanInput,
      firstPayment?: FirstDuesPaymentInput,
    ): Promise<FirstPaymentResult> {
      checkPlanInput(input);
      const live = await findLiveDuesPlan(gymId, profileId);
      const isNew = !live && firstPayment !== undefined;
      let target: BillingRow | undefined = live;
      let revived = false;
      if (!live) {
        const removed = await findRemovedDuesPlan(gymId, profileId);
        if (removed) {
          if (!isWithinUndoWindow(removed.deletedAt, now())) throw new DuesRefusalError("dues_plan_removal_syncing");
          target = removed;
          revived = true;
        }
      }

      let planId: string;
      if (target) {
        if (target.paidThrough !== null && target.paidThrough < input.cycleStart) {
          throw new DuesRefusalError("dues_cycle_start_after_paid_through");
        }
        planId = target.id;
        await localDb
          .update(gymMemberBilling)
          .set({
            amount: input.amount,
            currency: input.currency,
            period: input.period,
            cycleStart: input.cycleStart,
            deletedAt: null,
            ...(revived ? { status: "active" } : {}),
            updatedAt: new Date(now()),
            pendingSync: true,
          })
          .where(eq(gymMemberBilling.id, planId));
      } else {
        planId = randomUuid();
        const at = new Date(now());
        await localDb.insert(gymMemberBilling).values({
          id: planId,
          gymId,
          profileId,
          amount: input.amount,
          currency: input.currency,
          period: input.period,
          cycleStart: input.cycleStart,
          paidThrough: null,
          status: "active",
          createdAt: at,
          updatedAt: at,
          pendingSync: true,
        });
      }
      await markPendingSync(BILLING, planId);

      let result: FirstPaymentResult = "none";
      if (isNew && firstPayment) {
        result = await queueFirstDuesPayment(gymId, profileId, planId, input, firstPayment, revived ? (target?.paidThrough ?? null) : null);
      }
      syncInBackground();
      await reloadAfterWrite(gymId);
      return result;
    }

    async function updateDuesPlan(gymId: string, planId: string, changes: Partial<DuesPlanInput>): Promise<void> {
      const row = await localDb.select().from(gymMemberBilling).where(eq(gymMemberBilling.id, planId)).get();
      if (!row || row.deletedAt || row.gymId !== gymId) throw new DuesRefusalError("dues_plan_missing");
      const next: DuesPlanInput = { ...planInputOf(row), ...definedPlanFields(changes) };
      checkPlanInput(next);
      if (row.paidThrough !== null && row.paidThrough < next.cycleStart) throw new DuesRefusalError("dues_cycle_start_after_paid_through");
      const set = definedPlanFields(changes);
      if (Object.keys(set).length === 0) return;
      await localDb
        .update(gymMemberBilling)
        .set({ ...set, updatedAt: new Date(now()), pendingSync: true })
        .where(eq(gymMemberBilling.id, planId));
      await markPendingSync(BILLING, planId);
      syncInBackground();
      await reloadAfterWrite(gymId);
    }

    async function registerDuesPayment(gymId: string, recorderId: string, memberId: string, payment: DuesPaymentInput): Promise<void> {
      checkPaymentInput(payment);
      const row = await findLiveDuesPlan(gymId, memberId);
      if (!row) throw new DuesRefusalError("dues_plan_missing");
      if (row.status === "paused") throw new DuesRefusalError("dues_plan_paused");
      const plan = mapMirrorDuesPlan(row);
      const key = randomUuid();
      await writePaymentThenQueue(
        {
          key,
          gymId,
          planId: plan.id,
          memberId,
          categoryId: payment.categoryId,
          amount: payment.amount,
          currency: plan.currency,
          recordedBy: recorderId,
          transactionDate: payment.transactionDate,
          paidThrough: nextPaidThrough(plan),
        },
        { fn: "register_dues_payment", args: registerDuesPaymentArgs(plan.id, payment, key) },
      );
      refreshQueueInBackground();
      syncInBackground();
      await reloadAfterWrite(gymId);
    }

    async function setDuesPaused(gymId: string, memberId: string, paused: boolean): Promise<void> {
      const row = await findLiveDuesPlan(gymId, memberId);
      if (!row) throw new DuesRefusalError("dues_plan_missing");
      await localDb
        .update(gymMemberBilling)
        .set({ status: paused ? "paused" : "active", updatedAt: new Date(now()), pendingSync: true })
        .where(eq(gymMemberBilling.id, row.id));
      await markPendingSync(BILLING, row.id);
      syncInBackground();
      await reloadAfterWrite(gymId);
    }

    async function removeDuesPlan(gymId: string, memberId: string): Promise<void> {
      const row = await findLiveDuesPlan(gymId, memberId);
      if (!row) return;
      await localDb
        .update(gymMemberBilling)
        .set({ deletedAt: new Date(now()), pendingSync: true })
        .where(eq(gymMemberBilling.id, row.id));
      await markPendingSync(BILLING, row.id);
      scheduleAfterUndoWindow(syncInBackground);
      await reloadAfterWrite(gymId);
    }

    async function generateInviteCode(gymId: string, options: InviteCodeOptions): Promise<InviteCode> {
      // Asks the server, so a code is only made by a user the backend still accepts.
      const { data, error } = await deps.backend.auth.getUser();
      if (error) throw error;
      const userId = data.user?.id;
      if (!userId) throw new Error("not authenticated");
      const id = randomUuid();
      const code = randomJoinCode();
      // Instants are stored in whole seconds; the answer shows what was stored.
      const createdAt = new Date(Math.floor(now() / 1000) * 1000);
      const expiresMs = options.expiresAt instanceof Date ? options.expiresAt.getTime() : options.expiresAt;
      const expiresAt = new Date(Math.floor(expiresMs / 1000) * 1000);
      await localDb.insert(gymInviteCodes).values({
        id,
        gymId,
        code,
        createdBy: userId,
        expiresAt,
        maxUses: options.maxUses,
        currentUses: 0,
        createdAt,
        pendingSync: true,
      });
      await markPendingSync("gym_invite_codes", id);
      syncInBackground();
      return {
        id,
        gymId,
        code,
        createdBy: userId,
        expiresAt: expiresAt.toISOString(),
        maxUses: options.maxUses,
        currentUses: 0,
        createdAt: createdAt.toISOString(),
      };
    }

    return {
      ...INITIAL_CLIENT_STATE,
      setFilter: (patch) => set({ filter: { ...get().filter, ...patch } }),
      loadClients,
      approveClient: (gymId, membershipId) => answerAndReload("approve_gym_member", gymId, membershipId),
      rejectClient: (gymId, membershipId) => answerAndReload("reject_gym_member", gymId, membershipId),
      saveDuesPlan,
      updateDuesPlan,
      registerDuesPayment,
      setDuesPaused,
      removeDuesPlan,
      generateInviteCode,
    };
  });

  return Object.assign(store, {
    reset() {
      epoch += 1;
      store.setState({ ...INITIAL_CLIENT_STATE, filter: { ...INITIAL_CLIENT_STATE.filter } });
    },
  });
}

export const clientStore: ClientStore = createClientStore({ backend: backendClient, sync: syncService });

registerDomainStoreReset("clientStore", () => clientStore.reset());

export function useClientStore<T>(selector: (state: ClientState) => T): T {
  return useStore(clientStore, selector);
}
