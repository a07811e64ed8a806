import { Bell } from "lucide-react";
import { useAppTranslation } from "../../i18n/useAppTranslation";

export interface InboxBellLabels {
  open: string;
  openUnread(count: number): string;
}

export interface InboxBellProps {
  unreadCount: number;
  /** The translated `inbox.open` / `inbox.openUnread` when not given. */
  labels?: InboxBellLabels;
  onClick(): void;
}

const BADGE_CAP = 99;

function hasUnread(count: number): boolean {
  return typeof count === "number" && count > 0;
}

/** The badge text of an unread count, or null when there is nothing to show. */
export function inboxBadgeText(count: number): string | null {
  if (!hasUnread(count)) return null;
  return count > BADGE_CAP ? `${BADGE_CAP}+` : String(count);
}

export function InboxBell({ unreadCount, labels, onClick }: InboxBellProps) {
  const { t } = useAppTranslation();
  const badge = inboxBadgeText(unreadCount);
  const label = hasUnread(unreadCount)
    ? (labels?.openUnread(unreadCount) ?? t("inbox.openUnread", { count: unreadCount }))
    : (labels?.open ?? t("inbox.open"));
  return (
    <button
      type="button"
      onClick={onClick}
      title={label}
      aria-label={label}
      aria-haspopup="dialog"
      className="relative rounded-lg p-1.5 text-text-secondary hover:bg-surface-hover hover:text-text focus:outline-none focus-visible:ring-2 focus-visible:ring-primary/50"
    >
      <Bell className="h-5 w-5" aria-hidden="true" />
      {badge !== null && (
        <span
          aria-hidden="true"
          data-testid="inbox-badge"
          className="absolute -right-1 -top-1 flex h-4 min-w-4 items-center justify-center rounded-full bg-danger px-1 text-[10px] font-semibold leading-none text-on-danger"
        >
          {badge}
        </span>
      )}
    </button>
  );
}
