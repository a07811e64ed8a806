import { Spinner } from "../components";
import { joinClassNames } from "../components/classNames";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { OAUTH_PROVIDERS, type OAuthProvider } from "./oauthSignIn";

const LABEL_KEYS: Record<OAuthProvider, string> = {
  apple: "auth.continueWithApple",
  google: "auth.continueWithGoogle",
};

// Brand colours; the theme class on the document element switches them.
const BRAND_CLASSES: Record<OAuthProvider, string> = {
  apple: "bg-[#000000] text-[#FFFFFF] border-[#000000] [.dark_&]:bg-[#FFFFFF] [.dark_&]:text-[#000000] [.dark_&]:border-[#FFFFFF]",
  google: "bg-[#FFFFFF] text-[#1F1F1F] border-[#747775] [.dark_&]:bg-[#131314] [.dark_&]:text-[#E3E3E3] [.dark_&]:border-[#8E918F]",
};

function AppleLogo() {
  return (
    <svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true" fill="currentColor">
      <path d="M16.37 1.43c0 1.14-.42 2.2-1.25 3.17-1 1.16-2.2 1.83-3.5 1.72a3.5 3.5 0 0 1-.03-.43c0-1.1.48-2.27 1.33-3.23.42-.49.96-.89 1.61-1.21.65-.32 1.26-.49 1.83-.52.01.17.01.34.01.5zm4.3 16.36c-.37.86-.8 1.65-1.31 2.38-.69.99-1.26 1.67-1.7 2.05-.68.62-1.4.94-2.19.96-.56 0-1.24-.16-2.03-.49-.8-.32-1.53-.48-2.2-.48-.7 0-1.45.16-2.26.48-.8.33-1.45.5-1.95.52-.75.03-1.5-.3-2.24-.99-.48-.41-1.07-1.12-1.79-2.13-.76-1.07-1.39-2.31-1.88-3.72-.53-1.53-.79-3-.79-4.43 0-1.64.35-3.05 1.06-4.23a6.2 6.2 0 0 1 2.22-2.25 5.97 5.97 0 0 1 3.01-.85c.59 0 1.36.18 2.32.54.95.36 1.57.54 1.84.54.2 0 .9-.21 2.08-.64 1.12-.4 2.06-.57 2.84-.5 2.1.17 3.67 1 4.72 2.48-1.88 1.14-2.8 2.73-2.79 4.77.02 1.59.6 2.92 1.73 3.97.51.49 1.08.86 1.72 1.13-.14.4-.29.78-.44 1.15z" />
    </svg>
  );
}

function GoogleLogo() {
  return (
    <svg width="18" height="18" viewBox="0 0 48 48" aria-hidden="true">
      <path fill="#EA4335" d="M24 9.5c3.54 0 6.71 1.22 9.21 3.6l6.85-6.85C35.9 2.38 30.47 0 24 0 14.62 0 6.51 5.38 2.56 13.22l7.98 6.19C12.43 13.72 17.74 9.5 24 9.5z" />
      <path fill="#4285F4" d="M46.98 24.55c0-1.57-.15-3.09-.38-4.55H24v9.02h12.94c-.58 2.96-2.26 5.48-4.78 7.18l7.73 6c4.51-4.18 7.09-10.36 7.09-17.65z" />
      <path fill="#FBBC05" d="M10.53 28.59c-.48-1.45-.76-2.99-.76-4.59s.27-3.14.76-4.59l-7.98-6.19C.92 16.46 0 20.12 0 24c0 3.88.92 7.54 2.56 10.78l7.97-6.19z" />
      <path fill="#34A853" d="M24 48c6.48 0 11.93-2.13 15.89-5.81l-7.73-6c-2.15 1.45-4.92 2.3-8.16 2.3-6.26 0-11.57-4.22-13.47-9.91l-7.98 6.19C6.51 42.62 14.62 48 24 48z" />
    </svg>
  );
}

const LOGOS: Record<OAuthProvider, () => React.JSX.Element> = { apple: AppleLogo, google: GoogleLogo };

export interface ProviderButtonsProps {
  pending: OAuthProvider | null;
  onSelect(provider: OAuthProvider): void;
}

export function ProviderButtons({ pending, onSelect }: ProviderButtonsProps) {
  const { t } = useAppTranslation();
  return (
    <div className="flex flex-col gap-3">
      {OAUTH_PROVIDERS.map((provider) => {
        const Logo = LOGOS[provider];
        const busy = pending === provider;
        return (
          <button
            key={provider}
            type="button"
            disabled={pending !== null}
            aria-busy={busy || undefined}
            onClick={() => onSelect(provider)}
            className={joinClassNames(
              "flex min-h-12 w-full items-center justify-center gap-3 rounded-[12px] border px-4 text-sm font-medium transition-opacity",
              "disabled:cursor-not-allowed disabled:opacity-60",
              BRAND_CLASSES[provider],
            )}
          >
            {busy ? <Spinner size="sm" /> : <Logo />}
            <span>{t(LABEL_KEYS[provider])}</span>
          </button>
        );
      })}
    </div>
  );
}
