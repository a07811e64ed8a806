/** Sync maintenance: the last cycle, the local database's degraded state, failures, a manual sync and the given-up rows. */
import { useState } from "react";
import { useStore, type StoreApi } from "zustand";
import { Button } from "../../components";
import { toUserMessage } from "../../errors";
import { localeTag } from "../../i18n";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import type { SyncStoreState } from "../../sync/status/syncStatusStore";
import { SettingsSection } from "./SettingsSection";

export type SyncMaintenanceState = Pick<
  SyncStoreState,
  "lastSyncAt" | "isSyncing" | "failures" | "deadLettered" | "failedAction" | "syncNow" | "retryFailures"
>;

export interface SyncSectionProps {
  store: StoreApi<SyncMaintenanceState>;
  /** The drift found at start-up; while it is set the local database runs degraded. */
  schemaDriftError(): unknown;
}

export function SyncSection({ store, schemaDriftError }: SyncSectionProps) {
  const { t, i18n } = useAppTranslation();
  const lastSyncAt = useStore(store, (state) => state.lastSyncAt);
  const isSyncing = useStore(store, (state) => state.isSyncing);
  const failures = useStore(store, (state) => state.failures);
  const deadLettered = useStore(store, (state) => state.deadLettered);
  const failedAction = useStore(store, (state) => state.failedAction);
  const [error, setError] = useState<string | null>(null);
  const drifted = schemaDriftError() != null;

  async function syncNow() {
    setError(null);
    try {
      await store.getState().syncNow();
    } catch (failure) {
      console.error("[settings] manual sync failed:", failure);
      setError(toUserMessage(failure));
    }
  }

  async function retry() {
    try {
      await store.getState().retryFailures();
    } catch (failure) {
      console.error("[settings] retry of given-up changes failed:", failure);
      setError(toUserMessage(failure));
    }
  }

  return (
    <SettingsSection id="sync" title={t("settings.sync")}>
      <div className="flex items-start justify-between gap-4">
        <div className="min-w-0 space-y-1 text-sm">
          <p className="text-text-secondary">{t("settings.lastSync")}</p>
          <p className="text-text">{lastSyncAt === null ? t("settings.neverSynced") : new Date(lastSyncAt).toLocaleString(localeTag(i18n.language))}</p>
          {error && (
            <p role="alert" className="text-danger-fg">
              {error}
            </p>
          )}
          {drifted && (
            <p role="alert" className="rounded-md bg-warning/10 p-2 text-text">
              {t("settings.schemaDrift")}
            </p>
          )}
          {failures.length > 0 && <p className="text-danger-fg">{t("settings.syncFailures", { count: failures.length })}</p>}
          {failedAction && <p className="text-danger-fg">{t("sync.actionWillRetry")}</p>}
        </div>
        <Button variant="outline" loading={isSyncing} onClick={() => void syncNow()}>
          {t("settings.syncNow")}
        </Button>
      </div>
      {deadLettered.length > 0 && (
        <div className="mt-4 flex items-center justify-between gap-4 rounded-md border border-danger/40 bg-danger/5 p-3">
          <p className="text-sm text-danger-fg">{t("settings.syncDeadLettered", { count: deadLettered.length })}</p>
          <Button variant="outline" size="sm" disabled={isSyncing} onClick={() => void retry()}>
            {t("settings.syncRetryDeadLettered")}
          </Button>
        </div>
      )}
    </SettingsSection>
  );
}
