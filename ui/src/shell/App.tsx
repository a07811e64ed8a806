import { useEffect, useRef } from "react";
import { authStore, useAuthStore } from "../session/authStore";
import { gymStore, useGymStore } from "../session/gym/gymStore";
import { lastSeenReporter, subscribeForeground, useLastSeenReport, type LastSeenReport } from "../session/lastSeenReporter";
import { notificationFeedUserId, startNotificationFeed } from "../domains/inbox/notificationFeed";
import { RootView, type ScreenSet } from "./routes";
import { appScreens } from "./screens";
import { selectRootScreen } from "./screenSelection";
import { useUiStore } from "../components/uiStore";
import { useGymCurrencyRefresh } from "./useGymCurrencyRefresh";
import { useExternalLinkFailureToast } from "./useExternalLinkFailureToast";

export interface AppProps {
  screens?: ScreenSet;
  startFeed?: (userId: string | null | undefined) => (() => void) | undefined;
  reportLastSeen?: LastSeenReport;
}

export function App({ screens = appScreens, startFeed = startNotificationFeed, reportLastSeen = lastSeenReporter }: AppProps) {
  const isLoading = useAuthStore((s) => s.isLoading);
  const isAuthenticated = useAuthStore((s) => s.isAuthenticated);
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const profile = useAuthStore((s) => s.profile);
  const gymLoaded = useGymStore((s) => s.loaded);
  const hasGym = useGymStore((s) => s.gym !== null);
  const membership = useGymStore((s) => s.membership);
  const hasPendingInvite = useGymStore((s) => s.pendingInvite !== null);
  const gymLoadFailed = useGymStore((s) => s.loadFailed);
  // The whole tree redraws in the new theme.
  useUiStore((s) => s.darkMode);

  const initialized = useRef(false);
  useEffect(() => {
    if (initialized.current) return;
    initialized.current = true;
    authStore
      .getState()
      .initialize()
      .catch((error: unknown) => console.error("[gym-desktop] session initialisation failed:", error));
  }, []);

  const profileId = profile?.id ?? null;
  const gymLoadedFor = useRef<string | null>(null);
  useEffect(() => {
    if (!profileId) {
      gymLoadedFor.current = null;
      return;
    }
    if (gymLoadedFor.current === profileId) return;
    gymLoadedFor.current = profileId;
    gymStore
      .getState()
      .loadMyGym(profileId)
      .catch((error: unknown) => console.error("[gym] loading the gym context failed:", error));
  }, [profileId]);

  const feedUserId = notificationFeedUserId(isAuthenticated, profile, membership);
  useEffect(() => {
    if (!feedUserId) return undefined;
    const stop = startFeed(feedUserId);
    return () => stop?.();
  }, [feedUserId, startFeed]);

  useLastSeenReport(isAuthenticated ? profileId : null, reportLastSeen, subscribeForeground);
  useGymCurrencyRefresh();
  useExternalLinkFailureToast();

  const screen = selectRootScreen({
    isLoading,
    isAuthenticated,
    hasSessionUser: userId !== null,
    profile,
    gymLoaded,
    hasGym,
    hasPendingInvite,
    gymLoadFailed,
  });
  return <RootView screen={screen} screens={screens} userId={userId} />;
}
