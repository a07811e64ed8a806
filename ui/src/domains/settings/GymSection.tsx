/** The active gym's section: name and place for everyone; logo, currency, zone and payment collection for owners and admins. */
import { Fragment, useState, type ReactNode } from "react";
import { Building2 } from "lucide-react";
import { toUserMessage } from "../../errors";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { useGymStore, useIsGymAdmin } from "../../session/gym/gymStore";
import { GymCurrencyEditor } from "./GymCurrencyEditor";
import { GymLogoEditor, GymLogoPreview } from "./GymLogoEditor";
import { GymTimezoneRow } from "./GymTimezoneRow";
import type { ImageStorage } from "./imageStorage";
import type { ImageResizeDeps } from "./logoImage";
import { SettingsSection } from "./SettingsSection";
import { SettingsToggle } from "./SettingsToggle";

export interface GymSectionProps {
  storage: ImageStorage;
  resize?: ImageResizeDeps;
}

function Detail({ label, value }: { label: string; value: string }) {
  return (
    <div>
      <dt className="text-sm text-text-secondary">{label}</dt>
      <dd className="text-sm text-text">{value}</dd>
    </div>
  );
}

function Block({ children }: { children: ReactNode }) {
  return <div className="mt-6 border-t border-border pt-6">{children}</div>;
}

function PractitionersCollectSwitch({ on, set }: { on: boolean; set(flag: boolean): Promise<void> }) {
  const { t } = useAppTranslation();
  const [error, setError] = useState<string | null>(null);
  return (
    <div>
      <SettingsToggle
        label={t("gymSettings.practitionersCollect")}
        description={t("gymSettings.practitionersCollectHint")}
        checked={on}
        onChange={() => {
          setError(null);
          set(!on).catch((failure: unknown) => setError(toUserMessage(failure)));
        }}
      />
      {error && (
        <p role="alert" className="text-sm text-danger-fg">
          {error}
        </p>
      )}
    </div>
  );
}

export function GymSection({ storage, resize }: GymSectionProps) {
  const { t } = useAppTranslation();
  const gym = useGymStore((state) => state.gym);
  const setGymLogo = useGymStore((state) => state.setGymLogo);
  const setGymCurrency = useGymStore((state) => state.setGymCurrency);
  const setGymTimezone = useGymStore((state) => state.setGymTimezone);
  const setCollect = useGymStore((state) => state.setPractitionersCanCollectPayments);
  const isAdmin = useIsGymAdmin();
  if (!gym) return null;

  return (
    <SettingsSection id="product" title={t("gymSettings.title")} icon={Building2}>
      <dl className="grid gap-4 sm:grid-cols-3">
        <Detail label={t("gym.name")} value={gym.name} />
        {gym.city && <Detail label={t("settings.gymCity")} value={gym.city} />}
        {gym.country && <Detail label={t("settings.gymCountry")} value={gym.country} />}
      </dl>
      <div className="mt-6">
        <p className="mb-3 text-sm text-text-secondary">{t("gymSettings.logo.description")}</p>
        {/* Only owners and admins may write the gym row and its logo folder; others would be refused by the server. */}
        {isAdmin ? (
          <GymLogoEditor key={gym.id} gym={gym} storage={storage} setGymLogo={setGymLogo} resize={resize} />
        ) : (
          <GymLogoPreview logoUrl={gym.logoUrl} />
        )}
      </div>
      {/* Keyed by the gym: a pick, a refusal or a save of one gym never shows on the next one chosen. */}
      {isAdmin && (
        <Fragment key={gym.id}>
          <Block>
            <GymCurrencyEditor currency={gym.currency} setGymCurrency={setGymCurrency} />
          </Block>
          <Block>
            <GymTimezoneRow timezone={gym.timezone} setGymTimezone={setGymTimezone} />
          </Block>
          <Block>
            <PractitionersCollectSwitch on={gym.practitionersCanCollectPayments === true} set={setCollect} />
          </Block>
        </Fragment>
      )}
    </SettingsSection>
  );
}
