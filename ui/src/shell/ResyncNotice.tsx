/** The notice that a refused queued call was undone and the data re-read from the server. */
import { AlertTriangle, X } from "lucide-react";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { useSyncStatus } from "../components/syncStatus";
import { isServiceRpc } from "../sync/queue/serviceRpc";

export function ResyncNotice() {
  const { t } = useAppTranslation();
  const resyncedAction = useSyncStatus((s) => s.resyncedAction);
  const dismiss = useSyncStatus((s) => s.dismissResyncNotice);
  // A refused services call has its own notice, with the reason, on the screens that show it.
  if (!resyncedAction || isServiceRpc(resyncedAction)) return null;
  return (
    <div role="alert" className="mb-6 flex items-start gap-3 rounded-lg border border-warning/40 bg-warning/10 p-4 text-sm text-text">
      <AlertTriangle className="mt-0.5 h-4 w-4 shrink-0 text-warning" aria-hidden="true" />
      <p className="flex-1">{t("sync.actionResyncedFromServer")}</p>
      <button
        type="button"
        onClick={dismiss}
        aria-label={t("common.dismiss", { defaultValue: "Dismiss" })}
        className="rounded p-0.5 text-text-secondary hover:bg-surface-hover"
      >
        <X className="h-4 w-4" aria-hidden="true" />
      </button>
    </div>
  );
}
