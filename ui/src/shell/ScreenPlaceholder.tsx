import { Construction } from "lucide-react";
import type { ComponentType } from "react";
import { EmptyState } from "../components";
import { useAppTranslation } from "../i18n/useAppTranslation";

/** Stands in for a gym screen that is not part of this build yet. */
export function screenPlaceholder(titleKey: string): ComponentType {
  return function ScreenPlaceholder() {
    const { t } = useAppTranslation();
    return <EmptyState icon={Construction} title={t(titleKey)} description={t("navigation.comingSoon")} />;
  };
}
