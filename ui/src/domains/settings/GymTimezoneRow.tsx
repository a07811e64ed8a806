/** The gym's time zone, which decides the gym's "today" for dues, payments and services. */
import { useState } from "react";
import { Select } from "../../components";
import { toUserMessage } from "../../errors";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { DEFAULT_GYM_TIMEZONE, isValidTimeZone, timeZoneOptions } from "../../lib/time/zonedTime";

export interface GymTimezoneRowProps {
  timezone?: string | null;
  setGymTimezone(zone: string): Promise<void>;
}

export function GymTimezoneRow({ timezone, setGymTimezone }: GymTimezoneRowProps) {
  const { t } = useAppTranslation();
  const [error, setError] = useState<string | null>(null);
  const zone = timezone || DEFAULT_GYM_TIMEZONE;

  async function choose(next: string) {
    if (!isValidTimeZone(next)) return;
    setError(null);
    try {
      await setGymTimezone(next);
    } catch (failure) {
      setError(toUserMessage(failure));
    }
  }

  return (
    <div>
      <p className="mb-2 text-sm text-text-secondary">{t("services.timezone.hint")}</p>
      <Select
        label={t("services.timezone.label")}
        value={zone}
        options={timeZoneOptions(zone).map((option) => ({ value: option, label: option }))}
        error={error ?? undefined}
        onChange={(event) => void choose(event.target.value)}
      />
    </div>
  );
}
