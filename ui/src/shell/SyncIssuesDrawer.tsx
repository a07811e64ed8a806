import { RefreshCw } from "lucide-react";
import { useRef, useState } from "react";
import { Button, SideDrawer } from "../components";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { toUserMessage } from "../errors/toUserMessage";
import { syncIssueRows } from "./syncIssueRows";
import { useSyncStatus } from "../components/syncStatus";

export interface SyncIssuesDrawerProps {
  isOpen: boolean;
  onClose: () => void;
}

export function SyncIssuesDrawer({ isOpen, onClose }: SyncIssuesDrawerProps) {
  const { t } = useAppTranslation();
  const deadLettered = useSyncStatus((s) => s.deadLettered);
  const failures = useSyncStatus((s) => s.failures);
  const isSyncing = useSyncStatus((s) => s.isSyncing);
  const retryFailures = useSyncStatus((s) => s.retryFailures);
  const discardFailure = useSyncStatus((s) => s.discardFailure);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [errorLine, setErrorLine] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  // One action at a time, also against presses that arrive before the next render.
  const runningRef = useRef(false);

  const rows = syncIssueRows(deadLettered, failures);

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

  return (
    <SideDrawer isOpen={isOpen} onClose={onClose} title={t("sync.issues.title")} subtitle={t("sync.issues.hint")} closeLabel={t("common.close")}>
      <div className="space-y-4">
        {rows.length === 0 ? (
          <p className="text-sm text-text-secondary">{t("sync.issues.none")}</p>
        ) : (
          <ul className="space-y-3">
            {rows.map((row) => {
              const key = `${row.table}:${row.rowId}`;
              return (
                <li key={key} className="rounded-lg border border-border p-3" data-testid="sync-issue">
                  <p className="font-medium text-text">{t(`sync.table.${row.table}`)}</p>
                  <p className="text-sm text-text-secondary">{t("sync.issues.reason")}</p>
                  {row.gaveUp && <p className="text-sm text-text-secondary">{t("sync.issues.gaveUp")}</p>}
                  {confirming === key ? (
                    <div className="mt-2 space-y-2">
                      <p className="text-sm text-text">{t("sync.issues.discardConfirm")}</p>
                      <div className="flex gap-2">
                        <Button size="sm" variant="danger" onClick={() => void discard(row.table, row.rowId)} disabled={running}>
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
                  )}
                </li>
              );
            })}
          </ul>
        )}
        {errorLine && (
          <p role="alert" className="text-sm text-danger-fg">
            {errorLine}
          </p>
        )}
        <Button
          variant="outline"
          icon={<RefreshCw className="h-4 w-4" aria-hidden="true" />}
          disabled={isSyncing}
          onClick={() => void exclusively(() => retryFailures())}
        >
          {t("sync.issues.retry")}
        </Button>
      </div>
    </SideDrawer>
  );
}
