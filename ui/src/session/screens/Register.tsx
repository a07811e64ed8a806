import { useState, type FormEvent } from "react";
import { Link, useNavigate } from "react-router";
import { authStore } from "../authStore";
import { Button, Input, PasswordInput, Select } from "../../components";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { toUserMessage } from "../../errors";
import { isPersonNameTooLong, PERSON_NAME_MAX_LENGTH } from "../../lib/personName";
import { AuthCard, ErrorBox } from "./authCard";

export const SIGN_UP_ROLES = ["trainer", "nutritionist"] as const;
export const MIN_PASSWORD_LENGTH = 8;

export default function Register() {
  const { t } = useAppTranslation();
  const navigate = useNavigate();
  const [fullName, setFullName] = useState("");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [role, setRole] = useState<string>("trainer");
  const [formError, setFormError] = useState<string | null>(null);
  const [nameError, setNameError] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!event.currentTarget.checkValidity() || password.length < MIN_PASSWORD_LENGTH) return;
    if (isPersonNameTooLong(fullName)) {
      setNameError(t("fieldErrors.tooLong", { count: PERSON_NAME_MAX_LENGTH }));
      return;
    }
    setFormError(null);
    setSubmitting(true);
    try {
      await authStore.getState().signUp(email, password, role, fullName);
      void navigate("/");
    } catch (error) {
      setFormError(toUserMessage(error));
    } finally {
      setSubmitting(false);
    }
  };

  return (
    <AuthCard
      subtitle={t("auth.registerSubtitle")}
      footer={
        <>
          {t("auth.alreadyHaveAccount")}{" "}
          <Link to="/login" className="font-medium text-primary hover:underline">
            {t("auth.login")}
          </Link>
        </>
      }
    >
      <form className="flex flex-col gap-4" onSubmit={(event) => void submit(event)}>
        {formError && <ErrorBox message={formError} />}
        <Input
          required
          autoComplete="name"
          label={t("auth.fullName")}
          value={fullName}
          error={nameError ?? undefined}
          onChange={(event) => {
            setFullName(event.target.value);
            setNameError(null);
          }}
        />
        <Input
          type="email"
          required
          autoComplete="email"
          label={t("auth.email")}
          placeholder={t("auth.emailPlaceholder")}
          value={email}
          onChange={(event) => setEmail(event.target.value)}
        />
        <PasswordInput
          required
          minLength={MIN_PASSWORD_LENGTH}
          autoComplete="new-password"
          label={t("auth.password")}
          placeholder={t("auth.passwordPlaceholder")}
          showPasswordLabel={t("auth.showPassword")}
          hidePasswordLabel={t("auth.hidePassword")}
          value={password}
          onChange={(event) => setPassword(event.target.value)}
        />
        <Select
          label={t("auth.selectRole")}
          value={role}
          onChange={(event) => setRole(event.target.value)}
          options={SIGN_UP_ROLES.map((value) => ({ value, label: t(`auth.${value}`) }))}
        />
        <Button type="submit" className="w-full" disabled={submitting}>
          {submitting ? t("common.loading") : t("auth.register")}
        </Button>
      </form>
    </AuthCard>
  );
}
