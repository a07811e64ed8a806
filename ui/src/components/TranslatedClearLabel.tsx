import type { ReactNode } from "react";
import { ClearLabelProvider } from "./index";
import { useAppTranslation } from "../i18n/useAppTranslation";

export function TranslatedClearLabel({ children }: { children: ReactNode }) {
  const { t } = useAppTranslation();
  return <ClearLabelProvider clearLabel={t("common.clearField")}>{children}</ClearLabelProvider>;
}
