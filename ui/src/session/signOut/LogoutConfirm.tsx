import { ConfirmModal } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";

export interface LogoutConfirmProps {
  isOpen: boolean;
  /** Null when the unsent changes could not be counted. */
  unsentCount: number | null;
  onConfirm(): void;
  onClose(): void;
}

export function LogoutConfirm({ isOpen, unsentCount, onConfirm, onClose }: LogoutConfirmProps) {
  const { t } = useAppTranslation();
  return (
    <ConfirmModal
      isOpen={isOpen}
      destructive
      title={t("auth.logoutUnsyncedTitle")}
      message={unsentCount === null ? t("auth.logoutUnsyncedUnknown") : t("auth.logoutUnsyncedMessage", { count: unsentCount })}
      confirmLabel={t("auth.logoutAnyway")}
      cancelLabel={t("common.cancel")}
      onConfirm={onConfirm}
      onClose={onClose}
    />
  );
}
