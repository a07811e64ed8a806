import { useState, type FormEvent } from "react";
import { Link } from "react-router";
import { useAuthStore, authStore } from "../authStore";
import { backendClient } from "../../backend/backendClient";
import { ProviderSignIn } from "../ProviderSignIn";
import { Button, Input, PasswordInput } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { toUserMessage } from "../../errors";
import { AuthCard, ErrorBox } from "./authCard";
import { resetEmailAddress } from "./resetEmail";

export default function Login() {
  const { t } = useAppTranslation();
  const sessionError = useAuthStore((state) => state.sessionError);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [formError, setFormError] = useState<string | null>(null);
  const [emailError, setEmailError] = useState<string | null>(null);
  const [resetNotice, setResetNotice] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!event.currentTarget.checkValidity()) return;
    setFormError(null);
    setEmailError(null);
    setResetNotice(null);
    setSubmitting(true);
    try {
      await authStore.getState().signIn(email, password);
    } catch (error) {
      setFormError(toUserMessage(error));
    } finally {
      setSubmitting(false);
    }
  };

  const requestReset = async () => {
    const address = resetEmailAddress(email);
    setFormError(null);
    setEmailError(null);
    if (address === null) {
      setEmailError(t("auth.resetPasswordMissingEmail"));
      return;
    }
    try {
      await backendClient.auth.resetPasswordForEmail(address);
    } catch {
      // The answer must not reveal whether the address has an account.
    }
    setResetNotice(t("auth.resetPasswordEmailSent", { email: address }));
  };

  const shownError = formError ?? sessionError;

  return (
    <AuthCard
      subtitle={t("auth.loginSubtitle")}
      footer={
        <>
          {t("auth.dontHaveAccount")}{" "}
          <Link to="/register" className="font-medium text-primary hover:underline">
            {t("auth.register")}
          </Link>
        </>
      }
    >
      <ProviderSignIn />
      <div className="my-6 flex items-center gap-3 text-xs text-text-muted" role="separator">
        <span className="h-px flex-1 bg-border" />
        <span>{t("auth.orContinueWithEmail")}</span>
        <span className="h-px flex-1 bg-border" />
      </div>
      <form className="flex flex-col gap-4" onSubmit={(event) => void submit(event)}>
        {shownError && <ErrorBox message={shownError} />}
        {resetNotice && (
          <div role="status" aria-live="polite" className="rounded-md border border-border bg-surface-hover px-3 py-2 text-sm text-text">
            {resetNotice}
          </div>
        )}
        <Input
          type="email"
          required
          autoComplete="email"
          label={t("auth.email")}
          placeholder={t("auth.emailPlaceholder")}
          value={email}
          error={emailError ?? undefined}
          onChange={(event) => {
            setEmail(event.target.value);
            setEmailError(null);
          }}
        />
        <PasswordInput
          required
          autoComplete="current-password"
          label={t("auth.password")}
          placeholder={t("auth.passwordPlaceholder")}
          showPasswordLabel={t("auth.showPassword")}
          hidePasswordLabel={t("auth.hidePassword")}
          value={password}
          onChange={(event) => setPassword(event.target.value)}
        />
        <div className="flex justify-end">
          <button type="button" className="text-sm font-medium text-primary hover:underline" onClick={() => void requestReset()}>
            {t("auth.forgotPassword")}
          </button>
        </div>
        <Button type="submit" className="w-full" disabled={submitting}>
          {submitting ? t("common.loading") : t("auth.login")}
        </Button>
      </form>
    </AuthCard>
  );
}
