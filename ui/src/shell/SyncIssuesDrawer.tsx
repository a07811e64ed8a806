/**
 * The unsent-changes drawer: refused rows and given-up calls with their Discard, changes dropped
 * because another device removed their row, changes still waiting, or all saved.
 */
import { RefreshCw } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Button, SideDrawer } from "../components";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { toUserMessage } from "../errors/toUserMessage";
import { refusedCallRows, refusedCallTitleKey, syncIssueRows } from "./syncIssueRows";
import { useSyncStatus } from "../components/syncStatus";
import { countUnsyncedLocalRows } from "../sync/push/localChanges";
import { localeTag } from "../i18n";
import { removedRowName } from "./removedRowName";
import { servicesStore } from "../domains/services/servicesStore";

export interface SyncIssuesDrawerProps {
  isOpen: boolean;
  onClose: () => void;
  countLocalRows?: () => Promise<number | null>;
}

/** Local rows not yet sent, read each time the drawer opens and after each sync; null while unknown. */
function useWaitingRows(isOpen: boolean, count: () => Promise<number | null>, isSyncing: boolean): number | null {
  const [value, setValue] = useState<number | null>(null);
  useEffect(() => {
    if (!isOpen || isSyncing) return undefined;
    let live = true;
    count()
      .then((n) => live && setValue(n))
      .catch(() => live && setValue(null));
    return () => {
      live = false;
    };
  }, [isOpen, count, isSyncing]);
  return value;
}

export function SyncIssuesDrawer({ isOpen, onClose, countLocalRows = countUnsyncedLocalRows }: SyncIssuesDrawerProps) {
  const { t, i18n } = useAppTranslation();
  const deadLettered = useSyncStatus((s) => s.deadLettered);
  const failures = useSyncStatus((s) => s.failures);
  const isSyncing = useSyncStatus((s) => s.isSyncing);
  const retryFailures = useSyncStatus((s) => s.retryFailures);
  const discardFailure = useSyncStatus((s) => s.discardFailure);
  const deadCalls = useSyncStatus((s) => s.deadCalls);
  const discardDeadCall = useSyncStatus((s) => s.discardDeadCall);
  const pendingActions = useSyncStatus((s) => s.pendingActions);
  const failedAction = useSyncStatus((s) => s.failedAction);
  const syncIncomplete = useSyncStatus((s) => s.syncIncomplete);
  const localWaiting = useWaitingRows(isOpen, countLocalRows, isSyncing);
  const removedElsewhere = useSyncStatus((s) => s.removedElsewhere);
  const dismissRemovedElsewhere = useSyncStatus((s) => s.dismissRemovedElsewhere);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [errorLine, setErrorLine] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  // One action at a time, also against presses that arrive before the next render.
  const runningRef = useRef(false);

  const rows = syncIssueRows(deadLettered, failures);
  const calls = refusedCallRows(deadCalls, failures);
  const refused = rows.length + calls.length > 0;
  const waiting = pendingActions + (localWaiting ?? 0);
  const nothingWaits = waiting === 0 && localWaiting !== null && failedAction === null;
  // A dropped change was not saved: while its notice is listed the heading never says all is.
  const dropped = removedElsewhere.length > 0;
  const allSaved = !refused && !dropped && !syncIncomplete && nothingWaits;
  const title =
    refused || dropped
      ? t("sync.issues.title")
      : syncIncomplete
        ? t("sync.issues.incompleteTitle")
        : allSaved
          ? t("sync.issues.savedTitle")
          : t("sync.issues.waitingTitle");
  const subtitle = refused
    ? t("sync.issues.hint")
    : dropped
      ? t("sync.issues.removedHint")
      : allSaved || (syncIncomplete && waiting === 0)
        ? undefined
        : t("sync.issues.waitingHint");
  // A refused call was refused for what it asked (a taken slot): sending it again cannot mend that, only Discard can.
  const canRetry = rows.length > 0 || syncIncomplete || !nothingWaits;

  async function exclusively(action: () => Promise<void>): Promise<boolean> {
    if (runningRef.current) return false;
    runningRef.current = true;
    setRunning(true);
    setErrorLine(null);
    try {
      await action();
      return true;
    } catch (error) {
      setErrorLine(toUserMessage(error));
      return false;
    } finally {
      runningRef.current = false;
      setRunning(false);
    }
  }

  async function discard(table: string, rowId: string) {
    if (await exclusively(() => discardFailure(table, rowId))) setConfirming(null);
  }

  function discardButton(key: string, onConfirm: () => void) {
    return confirming === key ? (
      <div className="mt-2 space-y-2">
        <p className="text-sm text-text">{t("sync.issues.discardConfirm")}</p>
        <div className="flex gap-2">
          <Button size="sm" variant="danger" onClick={onConfirm} disabled={running}>
            {t("sync.issues.discardConfirmAction")}
          </Button>
          <Button size="sm" variant="outline" onClick={() => setConfirming(null)}>
            {t("sync.issues.keep")}
          </Button>
        </div>
      </div>
    ) : (
      <Button
        className="mt-2"
        size="sm"
        variant="dangerGhost"
        onClick={() => {
          setErrorLine(null);
          setConfirming(key);
        }}
      >
        {t("sync.issues.discard")}
      </Button>
    );
  }

  return (
    <SideDrawer isOpen={isOpen} onClose={onClose} title={title} subtitle={subtitle} closeLabel={t("common.close")}>
      <div className="space-y-4">
        {refused && (
          <ul className="space-y-3">
            {rows.map((row) => {
              const key = `${row.table}:${row.rowId}`;
              return (
                <li key={key} className="rounded-lg border border-border p-3" data-testid="sync-issue">
                  <p className="font-medium text-text">{t(`sync.table.${row.table}`)}</p>
                  <p className="text-sm text-text-secondary">{t("sync.issues.reason")}</p>
                  {row.gaveUp && <p className="text-sm text-text-secondary">{t("sync.issues.gaveUp")}</p>}
                  {discardButton(key, () => void discard(row.table, row.rowId))}
                </li>
              );
            })}
            {calls.map((call) => {
              const key = `call:${call.id}`;
              return (
                <li key={key} className="rounded-lg border border-border p-3" data-testid="sync-issue">
                  <p className="font-medium text-text">{t(refusedCallTitleKey(call.fn))}</p>
                  <p className="text-sm text-text-secondary">{t("sync.issues.deadCallReason")}</p>
                  {discardButton(key, () => {
                    void exclusively(() => discardDeadCall(call.id)).then((done) => {
                      if (!done) return;
                      setConfirming(null);
                      // The screen's notice about this refusal has nothing left to tell.
                      servicesStore.getState().dismissRejection(call.id);
                    });
                  })}
                </li>
              );
            })}
          </ul>
        )}
        {removedElsewhere.length > 0 && (
          <ul className="space-y-3">
            {removedElsewhere.map((row) => {
              const name = removedRowName(row.label, localeTag(i18n.language));
              return (
                <li key={`${row.table}:${row.rowId}`} className="rounded-lg border border-border p-3" data-testid="sync-removed-elsewhere">
                  <p className="font-medium text-text">{t(`sync.table.${row.table}`)}</p>
                  {name && <p className="text-sm text-text">{name}</p>}
                  <p className="text-sm text-text-secondary">
                    {t(row.reason === "hidden" ? "sync.issues.hiddenNow" : "sync.issues.removedElsewhere")}
                  </p>
                  <Button
                    className="mt-2"
                    size="sm"
                    variant="outline"
                    onClick={() => void exclusively(() => dismissRemovedElsewhere(row.table, row.rowId))}
                  >
                    {t("common.dismiss")}
                  </Button>
                </li>
              );
            })}
          </ul>
        )}
        {syncIncomplete && (
          <div className="rounded-lg border border-border p-3" data-testid="sync-incomplete">
            <p className="text-sm text-text">{t("sync.issues.incomplete")}</p>
          </div>
        )}
        {(waiting > 0 || failedAction !== null) && (
          <div className="rounded-lg border border-border p-3" data-testid="sync-waiting">
            {waiting > 0 && <p className="text-sm text-text">{t("sync.issues.waiting", { count: waiting })}</p>}
            {failedAction !== null && <p className="text-sm text-text-secondary">{t("sync.actionWillRetry")}</p>}
          </div>
        )}
        {allSaved && <p className="text-sm text-text-secondary">{t("sync.issues.none")}</p>}
        {errorLine && (
          <p role="alert" className="text-sm text-danger-fg">
            {errorLine}
          </p>
        )}
        {canRetry && (
          <Button
            variant="outline"
            icon={<RefreshCw className="h-4 w-4" aria-hidden="true" />}
            disabled={isSyncing}
            onClick={() => void exclusively(() => retryFailures())}
          >
            {t("sync.issues.retry")}
          </Button>
        )}
      </div>
    </SideDrawer>
  );
}
