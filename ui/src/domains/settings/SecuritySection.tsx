/** The password change form: current, new and confirmation, checked here and verified by the authentication service. */
import { useState, type FormEvent } from "react";
import { Button, PasswordInput } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { changePassword, CurrentPasswordRejectedError, passwordFormErrors, type PasswordAuth } from "./passwordChange";
import { SettingsSection } from "./SettingsSection";

export interface SecuritySectionProps {
  auth: PasswordAuth;
  online: boolean;
}

export function SecuritySection({ auth, online }: SecuritySectionProps) {
  const { t } = useAppTranslation();
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [lengthError, setLengthError] = useState<string | null>(null);
  const [mismatchError, setMismatchError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  async function submit(event: FormEvent) {
    event.preventDefault();
    setSuccess(null);
    setError(null);
    const errors = passwordFormErrors(next, confirmation);
    setLengthError(errors.length);
    setMismatchError(errors.mismatch);
    if (errors.length || errors.mismatch) return;
    setBusy(true);
    try {
      await changePassword(auth, current, next);
      setSuccess("settings.passwordChanged");
      setCurrent("");
      setNext("");
      setConfirmation("");
    } catch (failure) {
      if (!(failure instanceof CurrentPasswordRejectedError)) console.error("[settings] change password failed:", failure);
      setError("errors.generic");
    } finally {
      setBusy(false);
    }
  }

  const shared = { showPasswordLabel: t("auth.showPassword"), hidePasswordLabel: t("auth.hidePassword"), disabled: busy };
  return (
    <SettingsSection id="security" title={t("settings.security")}>
      <form className="space-y-4" onSubmit={(event) => void submit(event)} noValidate>
        <PasswordInput
          {...shared}
          label={t("settings.currentPassword")}
          autoComplete="current-password"
          value={current}
          onChange={(event) => setCurrent(event.target.value)}
        />
        <PasswordInput
          {...shared}
          label={t("settings.newPassword")}
          autoComplete="new-password"
          value={next}
          error={lengthError ? t(lengthError) : undefined}
          onChange={(event) => {
            setNext(event.target.value);
            setLengthError(null);
            setMismatchError(null);
          }}
        />
        <PasswordInput
          {...shared}
          label={t("settings.confirmPassword")}
          autoComplete="new-password"
          value={confirmation}
          error={mismatchError ? t(mismatchError) : undefined}
          onChange={(event) => {
            setConfirmation(event.target.value);
            setMismatchError(null);
          }}
        />
        {success && (
          <p role="status" className="text-sm text-success-on-subtle">
            {t(success)}
          </p>
        )}
        {error && (
          <p role="alert" className="text-sm text-danger-fg">
            {t(error)}
          </p>
        )}
        {!online && <p className="text-sm text-text-secondary">{t("offline.needsConnection")}</p>}
        <Button type="submit" loading={busy} disabled={!online || !current || !next || !confirmation}>
          {t(busy ? "settings.saving" : "settings.changePassword")}
        </Button>
      </form>
    </SettingsSection>
  );
}
