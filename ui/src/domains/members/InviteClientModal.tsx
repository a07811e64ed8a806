/** The member invitation dialog: an e-mail invitation, or a shared join code to copy. */
import { useEffect, useState } from "react";
import { Check, Copy, Link, Mail } from "lucide-react";
import { Button, Input, Modal, joinClassNames } from "../../components";
import { useGuardedSubmit } from "../../components/useGuardedSubmit";
import { toUserMessage } from "../../errors";
import { localeTag } from "../../i18n";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { copyText } from "../staff/copyText";
import { clientInviteRoles } from "../staff/gymInvite";
import { InviteByEmailForm } from "../staff/InviteByEmailForm";
import { useCopiedFlag } from "../staff/useCopiedFlag";
import { subscribeJoinCodeRenewals } from "./joinCodeCollisions";
import { readJoinCodeFields, type JoinCodeFieldErrors } from "./joinCodeForm";
import { clientStore, type InviteCode } from "./memberStore";

export interface InviteClientModalProps {
  gymId: string;
  open: boolean;
  onClose: () => void;
}

type InviteTab = "email" | "code";

const DEFAULT_DAYS = "7";
const DEFAULT_MAX_USES = "1";

export function InviteClientModal(props: InviteClientModalProps) {
  // Closing in any way resets it: a code that arrives after the dialog closed has nowhere to show.
  return props.open ? <InviteClientDialog {...props} /> : null;
}

function InviteClientDialog({ gymId, onClose }: InviteClientModalProps) {
  const { t, i18n } = useAppTranslation();
  const [tab, setTab] = useState<InviteTab>("email");
  const [daysValid, setDaysValid] = useState(DEFAULT_DAYS);
  const [maxUses, setMaxUses] = useState(DEFAULT_MAX_USES);
  const [code, setCode] = useState<InviteCode | null>(null);
  const [fieldErrors, setFieldErrors] = useState<JoinCodeFieldErrors>({});
  const [error, setError] = useState<string | null>(null);
  const { copied, markCopied } = useCopiedFlag<true>();
  const { submitting: generating, submit } = useGuardedSubmit((generateError) => setError(toUserMessage(generateError)));

  // A code the server turned down as taken is renewed in the background; show the one that will work.
  useEffect(() => {
    if (!code) return;
    return subscribeJoinCodeRenewals((renewal) => {
      if (renewal.id === code.id) setCode((shown) => (shown && shown.id === renewal.id ? { ...shown, code: renewal.code } : shown));
    });
  }, [code]);

  const close = onClose;

  const generate = () => {
    const read = readJoinCodeFields({ daysValid, maxUses }, new Date());
    if (!read.ok) {
      setFieldErrors(read.errors);
      return;
    }
    setError(null);
    submit(async () => setCode(await clientStore.getState().generateInviteCode(gymId, { expiresAt: read.expiresAt, maxUses: read.maxUses })));
  };

  const copyCode = async (value: string) => {
    try {
      await copyText(value);
      markCopied(true);
    } catch {
      setError(t("clients.invite.clipboardFailed"));
    }
  };

  const tabButton = (value: InviteTab, label: string, Icon: typeof Mail) => (
    <button
      type="button"
      role="tab"
      aria-selected={tab === value}
      className={joinClassNames(
        "flex flex-1 items-center justify-center gap-2 rounded-md px-3 py-2 text-sm font-medium",
        tab === value ? "bg-primary text-on-primary" : "text-text-secondary hover:bg-surface-hover",
      )}
      onClick={() => setTab(value)}
    >
      <Icon className="h-4 w-4" aria-hidden="true" />
      {label}
    </button>
  );

  let footer;
  if (tab === "email") {
    footer = (
      <Button variant="outline" onClick={close}>
        {t("common.close")}
      </Button>
    );
  } else if (code) {
    footer = <Button onClick={close}>{t("common.done")}</Button>;
  } else {
    footer = (
      <>
        <Button variant="outline" onClick={close} disabled={generating}>
          {t("common.cancel")}
        </Button>
        <Button loading={generating} onClick={generate}>
          {t("clients.invite.generate")}
        </Button>
      </>
    );
  }

  const expiry = code ? new Date(code.expiresAt).toLocaleDateString(localeTag(i18n.language)) : "";

  return (
    <Modal isOpen onClose={close} title={t("clients.invite.title")} footer={footer}>
      <div className="flex flex-col gap-4">
        <div role="tablist" className="flex gap-1 rounded-lg border border-border p-1">
          {tabButton("email", t("clients.invite.modeEmail"), Mail)}
          {tabButton("code", t("clients.invite.modeCode"), Link)}
        </div>
        {/* Kept mounted while the other tab shows, so switching keeps what was typed. */}
        <div hidden={tab !== "email"}>
          <InviteByEmailForm gymId={gymId} roles={clientInviteRoles} />
        </div>
        {tab === "code" && !code && (
          <>
            <div className="grid grid-cols-2 gap-3">
              <Input
                inputMode="numeric"
                label={t("clients.invite.daysValid")}
                value={daysValid}
                error={fieldErrors.daysValid ? t(fieldErrors.daysValid) : undefined}
                onChange={(event) => {
                  setDaysValid(event.target.value);
                  setFieldErrors((errors) => ({ ...errors, daysValid: undefined }));
                }}
              />
              <Input
                inputMode="numeric"
                label={t("clients.invite.maxUses")}
                placeholder={t("clients.invite.unlimited")}
                value={maxUses}
                error={fieldErrors.maxUses ? t(fieldErrors.maxUses) : undefined}
                onChange={(event) => {
                  setMaxUses(event.target.value);
                  setFieldErrors((errors) => ({ ...errors, maxUses: undefined }));
                }}
              />
            </div>
            <p className="text-xs text-text-secondary">{t("clients.invite.hint")}</p>
          </>
        )}
        {tab === "code" && code && (
          <div className="flex flex-col items-center gap-3 text-center">
            <p className="text-sm text-text-secondary">{t("clients.invite.success")}</p>
            <div data-testid="join-code" className="font-mono text-3xl font-semibold tracking-[0.3em] text-text">
              {code.code}
            </div>
            <Button
              size="sm"
              variant="outline"
              icon={copied ? <Check className="h-4 w-4" aria-hidden="true" /> : <Copy className="h-4 w-4" aria-hidden="true" />}
              onClick={() => void copyCode(code.code)}
            >
              {t(copied ? "clients.invite.copied" : "clients.invite.copy")}
            </Button>
            <p className="text-xs text-text-secondary">{t("clients.invite.expiresAt", { date: expiry })}</p>
          </div>
        )}
        {error && (
          <p role="alert" className="text-sm text-danger-fg">
            {error}
          </p>
        )}
      </div>
    </Modal>
  );
}
