/** Tells the user that the gym's stored zone is unknown and which zone times are read in meanwhile. */
import { AlertTriangle } from "lucide-react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import type { ServicesSnapshot } from "./servicesModel";

export function UnknownTimezoneNotice({ snapshot }: { snapshot: ServicesSnapshot }) {
  const { t } = useAppTranslation();
  if (snapshot.unknownTimezone === null) return null;
  return (
    <div role="alert" className="flex items-start gap-2 rounded-lg bg-warning/10 p-3 text-sm text-warning">
      <AlertTriangle className="mt-0.5 h-4 w-4 shrink-0" aria-hidden />
      <span>{t("services.timezone.unknown", { zone: snapshot.unknownTimezone, fallback: snapshot.timezone })}</span>
    </div>
  );
}
