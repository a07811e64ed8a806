import { useCallback, useEffect, useRef, useState } from "react";
import { Button } from "../components";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { ProviderSignInError, toUserMessage } from "../errors";
import { useToast } from "../components/toasts";
import { OAuthExchangeError, runOAuthSignIn, type OAuthNotice, type OAuthProvider } from "./oauthSignIn";
import { ProviderButtons } from "./ProviderButtons";

export interface ProviderSignInProps {
  /** The sign-in run; the real one unless a test gives another. */
  runSignIn?: typeof runOAuthSignIn;
}

export function ProviderSignIn({ runSignIn = runOAuthSignIn }: ProviderSignInProps) {
  const { t } = useAppTranslation();
  const toast = useToast();
  const [pending, setPending] = useState<OAuthProvider | null>(null);
  const controllerRef = useRef<AbortController | null>(null);

  // Leaving the screen cancels a sign-in still waiting for the browser.
  useEffect(() => () => controllerRef.current?.abort(), []);

  const onNotice = useCallback(
    (notice: OAuthNotice) => {
      if (notice.kind === "code-rejected") toast.error(t("auth.oauthCodeRejected"));
      else toast.error(toUserMessage(new ProviderSignInError(notice.error, notice.description)));
    },
    [t, toast],
  );

  const start = useCallback(
    async (provider: OAuthProvider) => {
      controllerRef.current?.abort();
      const controller = new AbortController();
      controllerRef.current = controller;
      setPending(provider);
      try {
        const result = await runSignIn(provider, { signal: controller.signal, onNotice });
        if (result === "timed-out") toast.error(t("auth.oauthTimedOut"));
      } catch (error) {
        if (error instanceof OAuthExchangeError) {
          toast.error(t(error.reason === "timeout" ? "auth.oauthExchangeTimedOut" : "auth.oauthCodeRejected"));
        } else {
          toast.error(toUserMessage(error));
        }
      } finally {
        if (controllerRef.current === controller) {
          controllerRef.current = null;
          setPending(null);
        }
      }
    },
    [onNotice, runSignIn, t, toast],
  );

  return (
    <div className="flex flex-col gap-3">
      <ProviderButtons pending={pending} onSelect={(provider) => void start(provider)} />
      {pending !== null && (
        <div className="flex items-center justify-between gap-3 text-sm text-text-muted">
          <span role="status">{t("auth.oauthWaiting")}</span>
          <Button variant="ghost" size="sm" onClick={() => controllerRef.current?.abort()}>
            {t("common.cancel")}
          </Button>
        </div>
      )}
    </div>
  );
}
