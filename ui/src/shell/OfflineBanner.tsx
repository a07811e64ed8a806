import { CloudOff } from "lucide-react";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { useIsOnline } from "../components/useIsOnline";

export function OfflineBanner() {
  const { t } = useAppTranslation();
  const online = useIsOnline();
  if (online) return null;
  return (
    <div role="status" className="flex w-full items-center gap-2 border-b border-border bg-surface-hover px-4 py-2 text-sm text-text">
      <CloudOff className="h-4 w-4 shrink-0" aria-hidden="true" />
      {t("sync.offline")}
    </div>
  );
}
