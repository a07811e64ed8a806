import { AlertTriangle, Check, CircleDashed, Clock, CloudOff, RefreshCw, ServerOff, type LucideIcon } from "lucide-react";
import { useEffect, useState } from "react";
import { joinClassNames } from "../components";
import { localeTag } from "../i18n";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { countUnsyncedLocalRows } from "../sync/push/localChanges";
import { instantMs, useSyncStatus } from "../components/syncStatus";
import { givenUpEntryCount } from "./syncIssueRows";
import { syncPillDetail, syncPillState, type SyncPillDetail, type SyncPillState } from "./syncPillState";
import { useIsOnline } from "../components/useIsOnline";

export const LOCAL_COUNT_INTERVAL_MS = 5000;

const ICONS: Record<SyncPillState, LucideIcon> = {
  synced: Check,
  syncing: RefreshCw,
  incomplete: CircleDashed,
  pending: Clock,
  offline: CloudOff,
  unreachable: ServerOff,
  attention: AlertTriangle,
};

export interface SyncPillProps {
  collapsed: boolean;
  onOpen: () => void;
  countLocalRows?: () => Promise<number | null>;
}

/** The local count, re-read every few seconds and at once after each completed sync. */
function useLocalUnsyncedCount(count: () => Promise<number | null>, lastSyncAt: number | null): number | null {
  const [value, setValue] = useState<number | null>(null);
  useEffect(() => {
    let live = true;
    const read = () => {
      count()
        .then((n) => live && setValue(n))
        .catch(() => live && setValue(null));
    };
    read();
    const timer = setInterval(read, LOCAL_COUNT_INTERVAL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [count, lastSyncAt]);
  return value;
}

function clockTime(at: number, locale: string): string {
  return new Intl.DateTimeFormat(locale, { hour: "2-digit", minute: "2-digit" }).format(at);
}

export function SyncPill({ collapsed, onOpen, countLocalRows = countUnsyncedLocalRows }: SyncPillProps) {
  const { t, i18n } = useAppTranslation();
  const isOnline = useIsOnline();
  const isSyncing = useSyncStatus((s) => s.isSyncing);
  const backendUnreachable = useSyncStatus((s) => s.backendUnreachable);
  const syncIncomplete = useSyncStatus((s) => s.syncIncomplete);
  const lastSyncAt = instantMs(useSyncStatus((s) => s.lastSyncAt));
  const pendingActions = useSyncStatus((s) => s.pendingActions);
  const failureCount = useSyncStatus((s) => s.failures.length + (s.failedAction ? 1 : 0));
  const deadLettered = useSyncStatus((s) => s.deadLettered);
  const deadCalls = useSyncStatus((s) => s.deadCalls);
  const failures = useSyncStatus((s) => s.failures);
  const droppedCount = useSyncStatus((s) => s.removedElsewhere.length);
  // What the drawer lists as refused, so the pill never reads "Synced" beside a refusal.
  const deadLetterCount = givenUpEntryCount(deadLettered, deadCalls, failures);
  const localCount = useLocalUnsyncedCount(countLocalRows, lastSyncAt);

  const pending = pendingActions + (localCount ?? 0);
  const state = syncPillState({
    isOnline,
    backendUnreachable,
    isSyncing,
    syncIncomplete,
    hasPendingChanges: pending > 0,
    pendingUnknown: localCount === null,
    failureCount,
    deadLetterCount,
    droppedCount,
  });
  const detail = syncPillDetail({ state, notSent: deadLetterCount, pendingCount: localCount === null ? null : pending, lastSyncAt });
  // "Waiting" beside "1 waiting" says it twice: the count alone says it.
  const label = state === "pending" && detail?.kind === "waiting" ? null : t(`sync.pill.${state}`);
  const detailLine = detail ? detailText(detail) : null;
  const shown = [label, detailLine].filter(Boolean).join(" · ");
  const Icon = ICONS[state];

  function detailText(d: SyncPillDetail): string {
    if (d.kind === "lastSync") return clockTime(d.at, localeTag(i18n.language));
    return t(d.kind === "notSent" ? "sync.pill.notSent" : "sync.pill.waiting", { count: d.count });
  }

  return (
    <button
      type="button"
      onClick={onOpen}
      title={shown}
      aria-label={`${t("sync.pill.open")}: ${shown}`}
      data-state={state}
      className={joinClassNames(
        "flex w-full items-center gap-3 rounded-lg px-3 py-2 text-sm transition-colors hover:bg-surface-hover",
        collapsed && "justify-center px-0",
        state === "attention" ? "bg-warning/10 text-text" : "text-text-secondary",
      )}
    >
      <span className="flex h-5 w-5 shrink-0 items-center justify-center">
        <Icon className={joinClassNames("h-4 w-4", state === "syncing" && "animate-spin")} aria-hidden="true" />
      </span>
      {/* Label and detail on lines of their own, so the sidebar's width never cuts the count off. */}
      {!collapsed && (
        <span className="flex min-w-0 flex-col text-left leading-tight">
          {label && <span className="truncate">{label}</span>}
          {detailLine && <span className={joinClassNames("truncate", label && "text-xs")}>{detailLine}</span>}
        </span>
      )}
    </button>
  );
}
