/** The settings screen: every section the viewer may see, in the fixed order of the desktop platform. */
import { Fragment, type ReactNode } from "react";
import { backendClient } from "../../backend/backendClient";
import { useIsOnline } from "../../components/useIsOnline";
import { useUiStore } from "../../components/uiStore";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { getSchemaDriftError } from "../../lib/db";
import { openExternal, websiteUrl } from "../../lib/links";
import { useAuthStore, authStore } from "../../session/authStore";
import { useGymStore, useIsGymAdmin } from "../../session/gym/gymStore";
import { syncStore } from "../../sync/status/syncStore";
import { AboutSection } from "./AboutSection";
import { AppearanceSection } from "./AppearanceSection";
import { DangerZoneSection } from "./DangerZoneSection";
import { GymSection } from "./GymSection";
import { LanguageSection } from "./LanguageSection";
import { LegalLinks } from "./LegalLinks";
import { NotificationsSection } from "./NotificationsSection";
import { ProfileSection } from "./ProfileSection";
import { SecuritySection } from "./SecuritySection";
import { orderSettingsSections } from "./settingsSections";
import { SettingsSection } from "./SettingsSection";
import { SyncSection } from "./SyncSection";
import { TransferOwnershipSection } from "./TransferOwnershipSection";
import { readTransferCandidates } from "./transferCandidates";
import type { ImageStorage } from "./imageStorage";

const storage: ImageStorage = backendClient.storage;
const deleteAccountCall = { rpc: (fn: "delete_account") => backendClient.rpc(fn) };
const platformOnline = () => typeof navigator === "undefined" || navigator.onLine !== false;
const endDeletedSession = () => authStore.getState().endDeletedSession();

export default function Settings() {
  const { t } = useAppTranslation();
  const online = useIsOnline();
  const profile = useAuthStore((state) => state.profile);
  const updateProfile = useAuthStore((state) => state.updateProfile);
  const language = useUiStore((state) => state.language);
  const setLanguage = useUiStore((state) => state.setLanguage);
  const theme = useUiStore((state) => state.theme);
  const setTheme = useUiStore((state) => state.setTheme);
  const gym = useGymStore((state) => state.gym);
  const role = useGymStore((state) => state.membership?.role);
  const transferOwnership = useGymStore((state) => state.transferOwnership);
  const isAdmin = useIsGymAdmin();

  const sections: { id: string; element: ReactNode }[] = [
    { id: "profile", element: <ProfileSection profile={profile} updateProfile={updateProfile} storage={storage} online={online} /> },
    { id: "security", element: <SecuritySection auth={backendClient.auth} online={online} /> },
    { id: "product", element: <GymSection storage={storage} /> },
    { id: "notifications", element: <NotificationsSection prefs={profile?.notificationPrefs} role={role} updateProfile={updateProfile} /> },
    { id: "language", element: <LanguageSection language={language} setLanguage={setLanguage} /> },
    { id: "appearance", element: <AppearanceSection theme={theme} setTheme={setTheme} /> },
    { id: "sync", element: <SyncSection store={syncStore} schemaDriftError={getSchemaDriftError} /> },
    {
      id: "legal",
      element: (
        <SettingsSection id="legal" title={t("settings.legal")}>
          <LegalLinks
            links={[
              { label: t("settings.privacyPolicy"), open: () => void openExternal(websiteUrl("privacy", language)) },
              { label: t("settings.termsOfService"), open: () => void openExternal(websiteUrl("terms", language)) },
            ]}
          />
        </SettingsSection>
      ),
    },
    { id: "about", element: <AboutSection /> },
  ];
  if (isAdmin) {
    sections.push({
      id: "transfer",
      element: (
        <TransferOwnershipSection
          gym={gym}
          viewerRole={role}
          profileId={profile?.id}
          loadCandidates={readTransferCandidates}
          transferOwnership={transferOwnership}
        />
      ),
    });
  }
  sections.push({
    id: "danger",
    element: (
      <DangerZoneSection profileId={profile?.id} rpc={deleteAccountCall.rpc} isOnline={platformOnline} endDeletedSession={endDeletedSession} />
    ),
  });

  return (
    <div className="mx-auto max-w-3xl space-y-6 p-6">
      <h1 className="text-2xl font-semibold text-text">{t("settings.title")}</h1>
      {orderSettingsSections("desktop", sections).map((section) => (
        <Fragment key={section.id}>{section.element}</Fragment>
      ))}
    </div>
  );
}
