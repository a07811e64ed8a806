import { useEffect, useState } from "react";
import { Outlet } from "react-router";
import { useAuthStore } from "../session/authStore";
import { useGymStore, useIsGymAdmin } from "../session/gym/gymStore";
import { InboxBell } from "../domains/inbox/InboxBell";
import { InboxDrawer } from "../domains/inbox/InboxDrawer";
import { filterMembersByStatus } from "../domains/members/filterMembersByStatus";
import { inboxStore, useInboxStore } from "../domains/inbox/inboxStore";
import { RoleGuard } from "./RoleGuard";
import { OfflineBanner } from "./OfflineBanner";
import { ResyncNotice } from "./ResyncNotice";
import { Sidebar } from "./Sidebar";
import { SyncIssuesDrawer } from "./SyncIssuesDrawer";
import { useSyncStatus } from "../components/syncStatus";
import { useUiStore } from "../components/uiStore";
import { useCheckedSignOut } from "../session/signOut/useCheckedSignOut";
import { UpdaterModal, type UpdaterCommands } from "./UpdaterModal";

export interface LayoutProps {
  updater?: UpdaterCommands;
  countLocalRows?: () => Promise<number | null>;
  countQueuedCalls?: () => Promise<number | null>;
}

/** The frame of every gym screen: guard, offline banner, sidebar, content and the shell's dialogs. */
export function Layout(props: LayoutProps) {
  const role = useGymStore((s) => s.membership?.role);
  return (
    <RoleGuard role={role}>
      <LayoutFrame {...props} />
    </RoleGuard>
  );
}

function LayoutFrame({ updater, countLocalRows, countQueuedCalls }: LayoutProps) {
  const profile = useAuthStore((s) => s.profile);
  const signOut = useAuthStore((s) => s.signOut);
  const gym = useGymStore((s) => s.gym);
  const role = useGymStore((s) => s.membership?.role);
  const isAdmin = useIsGymAdmin();
  const collapsed = useUiStore((s) => s.sidebarCollapsed);
  const darkMode = useUiStore((s) => s.darkMode);
  const toggleSidebar = useUiStore((s) => s.toggleSidebar);
  const toggleDarkMode = useUiStore((s) => s.toggleDarkMode);
  const discardEpoch = useSyncStatus((s) => s.discardEpoch);
  const unreadCount = useInboxStore((s) => s.unreadCount);
  const [inboxOpen, setInboxOpen] = useState(false);
  const [syncOpen, setSyncOpen] = useState(false);

  const startSignOut = () => {
    signOut().catch((error: unknown) => console.error("[gym-desktop] sign-out failed:", error));
  };

  const logout = useCheckedSignOut(startSignOut, { countLocalRows, countQueuedCalls });

  const profileId = profile?.id;
  useEffect(() => {
    if (!profileId || !isAdmin) return;
    inboxStore
      .getState()
      .load(profileId)
      .catch((error: unknown) => console.error("[gym-desktop] could not load the inbox:", error));
  }, [profileId, isAdmin]);

  return (
    <div className="flex h-screen flex-col bg-background">
      <OfflineBanner />
      <div className="flex min-h-0 flex-1">
        <Sidebar
          collapsed={collapsed}
          darkMode={darkMode}
          role={role}
          gymName={gym?.name}
          logoUrl={gym?.logoUrl}
          userLine={profile?.fullName || profile?.email || ""}
          bell={isAdmin ? <InboxBell unreadCount={unreadCount} onClick={() => setInboxOpen(true)} /> : undefined}
          onToggleCollapsed={toggleSidebar}
          onToggleDarkMode={toggleDarkMode}
          onOpenSync={() => setSyncOpen(true)}
          onLogout={() => void logout.request()}
          countLocalRows={countLocalRows}
        />
        {/* A screen's sticky save bar covers the bottom of the view: fields scrolled into view stop above it. */}
        <main className="min-w-0 flex-1 overflow-y-auto p-8 has-[[data-save-bar]]:scroll-pb-28">
          <ResyncNotice />
          <Outlet key={discardEpoch} />
        </main>
      </div>
      {isAdmin && <InboxDrawer isOpen={inboxOpen} onClose={() => setInboxOpen(false)} onMemberStatusFilter={filterMembersByStatus} />}
      <SyncIssuesDrawer isOpen={syncOpen} onClose={() => setSyncOpen(false)} countLocalRows={countLocalRows} />
      {logout.confirmation}
      <UpdaterModal commands={updater} />
    </div>
  );
}

export default Layout;
