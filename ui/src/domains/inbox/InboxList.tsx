import { Bell, Check } from "lucide-react";
import { useId, useState, type ReactNode } from "react";
import { Button, joinClassNames } from "../../components";
import { groupInboxEntries, type DisplayedInboxEntry, type InboxFilter, type InboxGroupKey } from "./groupInboxEntries";

export interface InboxListLabels {
  all: string;
  unread: string;
  markAllRead: string;
  unreadCount(count: number): string;
  today: string;
  earlier: string;
  empty: string;
  allCaughtUp: string;
  /** Read out for an unread entry. */
  unreadMarker: string;
  filterLabel: string;
}

export interface InboxListProps {
  entries: readonly DisplayedInboxEntry[];
  labels: InboxListLabels;
  formatTime(receivedAt: number): string;
  onOpen(entry: DisplayedInboxEntry): void;
  onMarkAllRead(): void;
  canMarkAllRead?: boolean;
  now?: number;
}

const FILTERS: readonly InboxFilter[] = ["all", "unread"];

export function InboxList({ entries, labels, formatTime, onOpen, onMarkAllRead, canMarkAllRead = true, now = Date.now() }: InboxListProps) {
  const [filter, setFilter] = useState<InboxFilter>("all");
  const radioName = useId();
  const unreadTotal = entries.filter((entry) => entry.readAt === null).length;
  const groups = groupInboxEntries(entries, filter, now);
  const headings: Record<InboxGroupKey, string> = { today: labels.today, earlier: labels.earlier };

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div role="radiogroup" aria-label={labels.filterLabel} className="inline-flex rounded-lg border border-border p-0.5">
          {FILTERS.map((value) => (
            <label key={value} className="cursor-pointer">
              <input
                type="radio"
                name={radioName}
                value={value}
                checked={filter === value}
                onChange={() => setFilter(value)}
                className="peer sr-only"
              />
              <span className="block rounded-md px-3 py-1 text-sm font-medium text-text-secondary transition-colors peer-checked:bg-primary/10 peer-checked:text-primary-fg peer-focus-visible:ring-2 peer-focus-visible:ring-primary/50 hover:text-text">
                {value === "all" ? labels.all : labels.unread}
              </span>
            </label>
          ))}
        </div>
        <div className="flex items-center gap-3">
          <span className="text-sm text-text-secondary">{labels.unreadCount(unreadTotal)}</span>
          <Button
            variant="ghost"
            size="sm"
            icon={<Check className="h-4 w-4" aria-hidden="true" />}
            disabled={unreadTotal === 0 || !canMarkAllRead}
            onClick={onMarkAllRead}
          >
            {labels.markAllRead}
          </Button>
        </div>
      </div>

      {groups.length === 0 ? (
        <div className="flex flex-col items-center gap-3 px-4 py-12 text-center">
          <Bell className="h-10 w-10 text-text-muted" aria-hidden="true" />
          <p className="text-sm text-text-secondary">{filter === "unread" && entries.length > 0 ? labels.allCaughtUp : labels.empty}</p>
        </div>
      ) : (
        groups.map((group) => (
          <InboxSection key={group.key} heading={headings[group.key]}>
            {group.entries.map((entry) => (
              <li key={entry.id}>
                <InboxEntryButton entry={entry} time={formatTime(entry.receivedAt)} unreadMarker={labels.unreadMarker} onOpen={onOpen} />
              </li>
            ))}
          </InboxSection>
        ))
      )}
    </div>
  );
}

function InboxSection({ heading, children }: { heading: string; children: ReactNode }) {
  const headingId = useId();
  return (
    <section aria-labelledby={headingId}>
      <h3 id={headingId} className="mb-2 text-xs font-semibold uppercase tracking-wide text-text-muted">
        {heading}
      </h3>
      <ul className="flex flex-col gap-1">{children}</ul>
    </section>
  );
}

interface InboxEntryButtonProps {
  entry: DisplayedInboxEntry;
  time: string;
  unreadMarker: string;
  onOpen(entry: DisplayedInboxEntry): void;
}

function InboxEntryButton({ entry, time, unreadMarker, onOpen }: InboxEntryButtonProps) {
  const unread = entry.readAt === null;
  return (
    <button
      type="button"
      onClick={() => onOpen(entry)}
      className="flex w-full items-start gap-3 rounded-lg px-3 py-2.5 text-left transition-colors hover:bg-surface-hover focus:outline-none focus-visible:ring-2 focus-visible:ring-primary/50"
    >
      <span
        aria-hidden="true"
        data-unread={unread}
        className={joinClassNames("mt-1.5 h-2 w-2 shrink-0 rounded-full border border-primary", unread ? "bg-primary" : "bg-transparent")}
      />
      <span className="min-w-0 flex-1">
        <span className="flex items-baseline justify-between gap-2">
          <span className={joinClassNames("truncate text-sm text-text", unread ? "font-semibold" : "font-normal")}>{entry.title}</span>
          <span className="shrink-0 text-xs text-text-muted">{time}</span>
        </span>
        <span className="mt-0.5 block text-sm text-text-secondary">{entry.body}</span>
        {unread && <span className="sr-only">{unreadMarker}</span>}
      </span>
    </button>
  );
}
