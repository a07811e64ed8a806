import type { ReactNode } from "react";
import { useAppTranslation } from "../../i18n/useAppTranslation";

/** The centred card both signed-out screens share: icon, brand title and a subtitle. */
export function AuthCard({ subtitle, children, footer }: { subtitle: string; children: ReactNode; footer: ReactNode }) {
  const { t } = useAppTranslation();
  return (
    <main className="flex min-h-screen items-center justify-center bg-background px-4 py-10">
      <div className="w-full max-w-md rounded-2xl border border-border bg-surface p-8 shadow-sm">
        <div className="mb-6 flex flex-col items-center gap-2 text-center">
          <img src="/icon.svg" alt="" width={64} height={64} />
          <h1 className="text-2xl font-semibold text-text">{t("gym.brand")}</h1>
          <p className="text-sm text-text-muted">{subtitle}</p>
        </div>
        {children}
        <p className="mt-6 text-center text-sm text-text-muted">{footer}</p>
      </div>
    </main>
  );
}

export function ErrorBox({ message }: { message: string }) {
  return (
    <div role="alert" className="rounded-md border border-danger/40 bg-danger/10 px-3 py-2 text-sm text-danger-fg">
      {message}
    </div>
  );
}
