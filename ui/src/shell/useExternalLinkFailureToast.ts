/** Shows an error toast when the system could not open an address the user asked for. */
import { useEffect } from "react";
import { useOptionalToast } from "../components/toasts";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { setExternalLinkFailureNotifier } from "../lib/links";

export function useExternalLinkFailureToast(): void {
  const toast = useOptionalToast();
  const { t } = useAppTranslation();
  useEffect(() => {
    if (!toast) return undefined;
    return setExternalLinkFailureNotifier(() => toast.error(t("errors.linkNotOpened")));
  }, [toast, t]);
}
