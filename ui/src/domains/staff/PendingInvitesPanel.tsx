/** The gym's pending e-mail invitations of some roles, with copy-link and cancel. */
import { useState } from "react";
import { Check, Copy, MailOpen, X } from "lucide-react";
import { Button, Card, ConfirmModal } from "../../components";
import { useToast } from "../../components/toasts";
import { useIsOnline } from "../../components/useIsOnline";
import { localeTag } from "../../i18n";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { copyText } from "./copyText";
import { isInviteExpired, type GymInvite, type InviteRole } from "./gymInvite";
import { inviteErrorKey } from "./gymInviteErrors";
import { inviteLocale, inviteUrl } from "./inviteLinks";
import { inviteStore, useInviteStore } from "./inviteStore";
import { useCopiedFlag } from "./useCopiedFlag";

export interface PendingInvitesPanelProps {
  gymId: string;
  roles: readonly InviteRole[];
}

function formatDate(iso: string, locale: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? "" : date.toLocaleDateString(locale);
}

export function PendingInvitesPanel({ gymId, roles }: PendingInvitesPanelProps) {
  const { t, i18n } = useAppTranslation();
  const toast = useToast();
  const online = useIsOnline();
  const invites = useInviteStore((state) => state.invites);
  const error = useInviteStore((state) => state.error);
  const [confirming, setConfirming] = useState<GymInvite | null>(null);
  const [cancelling, setCancelling] = useState(false);
  const { copied, markCopied } = useCopiedFlag<string>();

  if (error) {
    return (
      <div role="alert" className="rounded-lg border border-danger bg-danger/10 px-4 py-3 text-sm text-danger-fg">
        {error}
      </div>
    );
  }
  const shown = invites.filter((invite) => roles.includes(invite.role));
  if (shown.length === 0) return null;
  const now = Date.now();

  const copyLink = async (invite: GymInvite) => {
    try {
      await copyText(inviteUrl(invite.token, inviteLocale(i18n.language)));
      markCopied(invite.id);
    } catch {
      toast.error(t("gymInvites.errors.clipboardFailed"));
    }
  };

  const cancel = async () => {
    if (!confirming) return;
    setCancelling(true);
    try {
      await inviteStore.getState().cancelInvite(gymId, confirming.id);
      toast.success(t("gymInvites.pending.canceled", { email: confirming.email }));
      setConfirming(null);
    } catch (cancelError) {
      toast.error(t(inviteErrorKey(cancelError)));
    } finally {
      setCancelling(false);
    }
  };

  return (
    <Card>
      <h2 className="mb-3 flex items-center gap-2 text-sm font-semibold text-text">
        <MailOpen className="h-4 w-4" aria-hidden="true" />
        {t("gymInvites.pending.title")}
      </h2>
      <ul className="flex flex-col divide-y divide-border">
        {shown.map((invite) => {
          const expired = isInviteExpired(invite, now);
          const isCopied = copied === invite.id;
          return (
            <li key={invite.id} className="flex items-center gap-3 py-2" data-testid="pending-invite">
              <div className="min-w-0 flex-1">
                <div className="truncate text-sm font-medium text-text">{invite.email}</div>
                <div className="text-xs text-text-secondary">
                  {t(`roles.${invite.role}`)}
                  {" · "}
                  {expired ? (
                    <span className="text-danger-fg">{t("gymInvites.pending.expired")}</span>
                  ) : (
                    t("gymInvites.pending.expires", { date: formatDate(invite.expiresAt, localeTag(i18n.language)) })
                  )}
                </div>
              </div>
              <Button
                size="sm"
                variant="ghost"
                disabled={expired}
                icon={isCopied ? <Check className="h-4 w-4" aria-hidden="true" /> : <Copy className="h-4 w-4" aria-hidden="true" />}
                onClick={() => void copyLink(invite)}
              >
                {t(isCopied ? "gymInvites.copied" : "gymInvites.copyLink")}
              </Button>
              <span title={online ? undefined : t("gymInvites.offline")}>
                <Button
                  size="sm"
                  variant="dangerGhost"
                  disabled={!online}
                  icon={<X className="h-4 w-4" aria-hidden="true" />}
                  onClick={() => setConfirming(invite)}
                >
                  {t("gymInvites.pending.cancel")}
                </Button>
              </span>
            </li>
          );
        })}
      </ul>
      <ConfirmModal
        isOpen={confirming !== null}
        title={t("gymInvites.pending.cancelConfirmTitle")}
        message={confirming ? t("gymInvites.pending.cancelConfirmMessage", { email: confirming.email }) : ""}
        confirmLabel={t("gymInvites.pending.cancel")}
        loading={cancelling}
        onConfirm={() => void cancel()}
        onClose={() => {
          if (!cancelling) setConfirming(null);
        }}
      />
    </Card>
  );
}
