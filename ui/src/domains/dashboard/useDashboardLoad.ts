/** Starts the dashboard's loads for the active gym and tells when its first load has settled. */
import { useEffect, useState } from "react";
import { useAfterEachSync } from "../../components/useAfterEachSync";
import { classStore } from "../classes/classStore";
import { financeStore } from "../finances/financeStore";
import { gymMonthStart } from "../finances/financeMonths";
import { clientStore } from "../members/memberStore";
import { staffStore } from "../staff/staffStore";
import { setupChecklistStore } from "./setupChecklistStore";

export interface DashboardLoadInput {
  gymId: string | null;
  /** The gym's zone, whose today decides the current month. */
  timeZone?: string | null;
  adminKpis: boolean;
  currentMonth: Date;
  /** The mount instant. */
  now: number;
}

const LOG = "[Dashboard]";

/** The gym whose first load has settled, or null. */
export function useDashboardLoad({ gymId, timeZone, adminKpis, currentMonth, now }: DashboardLoadInput): string | null {
  const [bootedGymId, setBootedGymId] = useState<string | null>(null);

  useEffect(() => {
    financeStore.getState().setCurrentMonth(gymMonthStart(timeZone, now));
  }, [now, timeZone]);

  useEffect(() => {
    if (gymId) setupChecklistStore.getState().load(gymId);
  }, [gymId]);

  const monthMs = currentMonth.getTime();
  useEffect(() => {
    if (!gymId) return;
    let current = true;
    const month = new Date(monthMs);
    const loads: Promise<unknown>[] = [classStore.getState().loadTemplates(gymId)];
    if (adminKpis) {
      loads.push(
        clientStore.getState().loadClients(gymId),
        staffStore.getState().loadStaff(gymId),
        financeStore.getState().loadCategories(gymId),
        financeStore.getState().loadTransactions(gymId, month),
      );
    }
    // Failures leave their message in their store; the figures use whatever the stores hold.
    void Promise.allSettled(loads).then(() => {
      if (current) setBootedGymId(gymId);
    });
    return () => {
      current = false;
    };
  }, [gymId, monthMs, adminKpis]);

  useEffect(() => {
    if (!gymId) return;
    const week = new Date(now);
    classStore
      .getState()
      .ensureWeekInstances(gymId, week)
      .catch((error: unknown) => {
        console.warn(`${LOG} class week hydration failed:`, error);
        return classStore.getState().loadInstancesForWeek(gymId, week).catch(() => undefined);
      });
  }, [gymId, now]);

  // A fresh device's first pull, and every later one, changes the figures: read them again.
  useAfterEachSync(async () => {
    if (!gymId) return;
    const loads: Promise<unknown>[] = [
      classStore.getState().loadTemplates(gymId),
      classStore.getState().loadInstancesForWeek(gymId, new Date(now)),
    ];
    if (adminKpis) {
      loads.push(
        clientStore.getState().loadClients(gymId),
        staffStore.getState().loadStaff(gymId),
        financeStore.getState().loadCategories(gymId),
        financeStore.getState().loadTransactions(gymId, new Date(monthMs)),
      );
    }
    await Promise.allSettled(loads);
  }, LOG);

  return bootedGymId;
}
