/** The notices of queued services calls that the server refused, each until it is dismissed. */
import { AlertTriangle, X } from "lucide-react";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { serviceRejectionMessageKey } from "../../sync/queue/serviceRpc";
import { useServicesStore } from "./servicesStore";

export function RejectionBanner() {
  const { t } = useAppTranslation();
  const rejections = useServicesStore((state) => state.rejections);
  const dismiss = useServicesStore((state) => state.dismissRejection);
  if (rejections.length === 0) return null;
  return (
    <div role="alert" className="flex flex-col gap-2">
      {rejections.map((notice) => (
        <div key={notice.id} className="flex items-start gap-2 rounded-lg bg-warning/10 px-3 py-2 text-sm text-text">
          <AlertTriangle className="mt-0.5 h-4 w-4 shrink-0" aria-hidden />
          <p className="flex-1">
            <span className="font-medium">{t(`services.rejected.${notice.fn}`)}</span>{" "}
            {t(serviceRejectionMessageKey(notice.fn, notice.code))}
          </p>
          <button
            type="button"
            aria-label={t("common.dismiss")}
            className="rounded p-0.5 hover:bg-black/5"
            onClick={() => dismiss(notice.id)}
          >
            <X className="h-4 w-4" aria-hidden />
          </button>
        </div>
      ))}
    </div>
  );
}
