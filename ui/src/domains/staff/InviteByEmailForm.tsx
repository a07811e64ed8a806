/** The e-mail invitation form the members, staff and services screens embed, with its result view. */
import { useState, type FormEvent } from "react";
import { Check, Copy, Send, WifiOff } from "lucide-react";
import { Button, Input, Select } from "../../components";
import { useIsOnline } from "../../components/useIsOnline";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { copyText } from "./copyText";
import { INVITE_PRODUCTS, type InviteDelivery, type InviteRole } from "./gymInvite";
import { inviteErrorKey, isFieldInviteError } from "./gymInviteErrors";
import { inviteStore } from "./inviteStore";
import { useCopiedFlag } from "./useCopiedFlag";

export interface InviteByEmailFormProps {
  gymId: string;
  roles: readonly InviteRole[];
}

interface SentInvite {
  email: string;
  delivery: InviteDelivery;
  url: string;
}

export function InviteByEmailForm({ gymId, roles }: InviteByEmailFormProps) {
  const { t } = useAppTranslation();
  const online = useIsOnline();
  const [email, setEmail] = useState("");
  const [role, setRole] = useState<InviteRole>(roles[0] ?? "client");
  const [fieldError, setFieldError] = useState<string | null>(null);
  const [formError, setFormError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState<SentInvite | null>(null);
  const { copied, markCopied, clearCopied } = useCopiedFlag<true>();

  const chosenRole = roles.includes(role) ? role : (roles[0] ?? "client");
  const product = t(`gymInvites.product.${INVITE_PRODUCTS[chosenRole]}`);

  const send = async (event: FormEvent) => {
    event.preventDefault();
    if (sending || !online) return;
    if (email.trim() === "") {
      setFieldError(t("gymInvites.errors.invalidEmail"));
      return;
    }
    setSending(true);
    setFieldError(null);
    setFormError(null);
    try {
      const result = await inviteStore.getState().createInvite(gymId, email, chosenRole);
      setSent({ email: result.invite.email, delivery: result.delivery, url: result.url });
      setEmail("");
    } catch (error) {
      const text = t(inviteErrorKey(error));
      if (isFieldInviteError(error)) setFieldError(text);
      else setFormError(text);
    } finally {
      setSending(false);
    }
  };

  const copyLink = async (url: string) => {
    try {
      await copyText(url);
      setFormError(null);
      markCopied(true);
    } catch {
      setFormError(t("gymInvites.errors.clipboardFailed"));
    }
  };

  const errorLine = formError && (
    <p role="alert" className="text-sm text-danger-fg">
      {formError}
    </p>
  );

  if (sent) {
    return (
      <div className="flex flex-col gap-4">
        {sent.delivery === "sent" ? (
          <div role="status" className="rounded-lg border border-success bg-success-subtle px-4 py-3 text-sm text-success-on-subtle">
            {t("gymInvites.sent", { email: sent.email })}
          </div>
        ) : (
          <>
            <div role="status" className="rounded-lg border border-warning bg-warning/10 px-4 py-3 text-sm text-text">
              {t("gymInvites.notSent", { email: sent.email })}
            </div>
            <div className="flex flex-col gap-2 rounded-lg border border-border px-4 py-3">
              <span className="text-xs font-medium text-text-secondary">{t("gymInvites.link")}</span>
              <code data-testid="invite-link" className="font-mono text-sm break-all text-text">
                {sent.url}
              </code>
              <div>
                <Button
                  size="sm"
                  variant="outline"
                  icon={copied ? <Check className="h-4 w-4" aria-hidden="true" /> : <Copy className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => void copyLink(sent.url)}
                >
                  {t(copied ? "gymInvites.copied" : "gymInvites.copyLink")}
                </Button>
              </div>
            </div>
          </>
        )}
        {errorLine}
        <div>
          <Button
            variant="outline"
            onClick={() => {
              setSent(null);
              setFormError(null);
              clearCopied();
            }}
          >
            {t("gymInvites.inviteAnother")}
          </Button>
        </div>
      </div>
    );
  }

  return (
    <form className="flex flex-col gap-4" onSubmit={(event) => void send(event)} noValidate>
      <Input
        type="email"
        label={t("auth.email")}
        placeholder={t("auth.emailPlaceholder")}
        autoFocus
        value={email}
        error={fieldError ?? undefined}
        onChange={(event) => {
          setEmail(event.target.value);
          setFieldError(null);
        }}
      />
      {roles.length > 1 && (
        <Select
          label={t("gymInvites.roleLabel")}
          value={chosenRole}
          options={roles.map((value) => ({ value, label: t(`roles.${value}`) }))}
          onChange={(event) => {
            const value = roles.find((candidate) => candidate === event.target.value);
            if (value) setRole(value);
          }}
        />
      )}
      <div className="rounded-lg border border-border bg-surface-hover px-4 py-3">
        <p className="text-sm font-medium text-text">{t("gymInvites.landsIn", { product })}</p>
        <p className="text-xs text-text-secondary">{t("gymInvites.landsInHint", { product })}</p>
      </div>
      {online ? (
        <p className="text-xs text-text-muted">{t("gymInvites.onlineOnly")}</p>
      ) : (
        <p className="flex items-center gap-2 text-sm text-warning">
          <WifiOff className="h-4 w-4" aria-hidden="true" />
          {t("gymInvites.offline")}
        </p>
      )}
      {errorLine}
      <div>
        <span title={online ? undefined : t("gymInvites.offline")}>
          <Button type="submit" loading={sending} disabled={!online} icon={<Send className="h-4 w-4" aria-hidden="true" />}>
            {t("gymInvites.send")}
          </Button>
        </span>
      </div>
    </form>
  );
}
