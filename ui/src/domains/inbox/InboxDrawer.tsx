import { useMemo } from "react";
import { useNavigate } from "react-router";
import { useAuthStore } from "../../session/authStore";
import { SideDrawer } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { formatInboxTime } from "./formatInboxTime";
import type { DisplayedInboxEntry } from "./groupInboxEntries";
import { inboxStore, useInboxStore } from "./inboxStore";
import { InboxList, type InboxListLabels } from "./InboxList";
import { renderNotification } from "./renderNotification";
import { notificationTarget } from "./types";

export interface InboxDrawerProps {
  isOpen: boolean;
  onClose: () => void;
  /** Narrows the members list to a status before an entry opens it; the members screen owns that filter. */
  onMemberStatusFilter: (status: string) => void;
}

export function InboxDrawer({ isOpen, onClose, onMemberStatusFilter }: InboxDrawerProps) {
  const { t, i18n } = useAppTranslation();
  const language = i18n.language;
  const navigate = useNavigate();
  const profileId = useAuthStore((s) => s.profile?.id ?? null);
  const stored = useInboxStore((s) => s.entries);

  // Rendered again on every language change: the inbox keeps payloads, not texts.
  const { entries, typeById } = useMemo(() => {
    const displayed: DisplayedInboxEntry[] = [];
    const types = new Map<string, string>();
    for (const entry of stored) {
      const rendered = renderNotification(entry.type, entry.data, t, language);
      if (rendered === null) continue;
      displayed.push({ id: entry.id, ...rendered, receivedAt: entry.receivedAt, readAt: entry.readAt });
      types.set(entry.id, entry.type);
    }
    return { entries: displayed, typeById: types };
  }, [stored, t, language]);

  const labels: InboxListLabels = {
    all: t("inbox.tabAll"),
    unread: t("inbox.tabUnread"),
    markAllRead: t("inbox.markAllRead"),
    unreadCount: (count) => t("inbox.unreadCount", { count }),
    today: t("inbox.today"),
    earlier: t("inbox.earlier"),
    empty: t("inbox.empty"),
    allCaughtUp: t("inbox.allCaughtUp"),
    unreadMarker: t("inbox.unread"),
    filterLabel: t("inbox.filter"),
  };

  const open = (entry: DisplayedInboxEntry) => {
    if (entry.readAt === null && profileId !== null) void inboxStore.getState().markRead(profileId, entry.id);
    const target = notificationTarget(typeById.get(entry.id) ?? "");
    if (target === null) return;
    if (target.clientStatus !== undefined) onMemberStatusFilter(target.clientStatus);
    onClose();
    void navigate(target.path);
  };

  const markAllRead = () => {
    if (profileId !== null) void inboxStore.getState().markAllRead(profileId);
  };

  const now = Date.now();
  return (
    <SideDrawer isOpen={isOpen} onClose={onClose} title={t("inbox.title")} closeLabel={t("common.close")}>
      <InboxList
        entries={entries}
        labels={labels}
        formatTime={(receivedAt) => formatInboxTime(receivedAt, now, language)}
        onOpen={open}
        onMarkAllRead={markAllRead}
        canMarkAllRead={profileId !== null}
        now={now}
      />
    </SideDrawer>
  );
}
