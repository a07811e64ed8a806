import { useAppTranslation } from "../i18n/useAppTranslation";
import { joinClassNames } from "./classNames";

export type SpinnerSize = "sm" | "md" | "lg";

const SIZE_CLASSES: Record<SpinnerSize, string> = {
  sm: "h-4 w-4 border-2",
  md: "h-8 w-8 border-4",
  lg: "h-12 w-12 border-4",
};

export function Spinner({ size = "md", className }: { size?: SpinnerSize; className?: string }) {
  const { t } = useAppTranslation();
  return (
    <div
      role="status"
      aria-label={t("common.loading")}
      className={joinClassNames(
        "animate-spin rounded-full border-primary border-t-transparent",
        SIZE_CLASSES[size],
        className,
      )}
    />
  );
}

export function PageSpinner() {
  return (
    <div className="flex h-full min-h-screen w-full items-center justify-center bg-background">
      <Spinner size="md" />
    </div>
  );
}
