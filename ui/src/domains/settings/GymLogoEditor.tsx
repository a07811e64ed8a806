/** The gym logo: preview, upload of a checked image resized to PNG, and removal. */
import { useState } from "react";
import { Building2, Upload } from "lucide-react";
import { Button } from "../../components";
import type { Gym } from "../../backend/mappers";
import { toUserMessage } from "../../errors";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { ImageFileButton } from "./ImageFileButton";
import { ImageRejectedError } from "./imageStorage";
import { checkLogoFile, LOGO_TYPES, removeGymLogo, uploadGymLogo, type LogoDeps } from "./logoWrites";

export interface GymLogoEditorProps extends LogoDeps {
  gym: Gym;
}

export function GymLogoPreview({ logoUrl }: { logoUrl?: string | null }) {
  return (
    <div className="flex h-20 w-20 shrink-0 items-center justify-center overflow-hidden rounded-lg border border-border bg-surface">
      {logoUrl ? (
        <img src={logoUrl} alt="" className="max-h-full max-w-full object-contain" />
      ) : (
        <Building2 className="h-8 w-8 text-text-muted" aria-hidden="true" />
      )}
    </div>
  );
}

export function GymLogoEditor({ gym, ...deps }: GymLogoEditorProps) {
  const { t } = useAppTranslation();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  function showRejection(rejection: ImageRejectedError) {
    setError(t(rejection.reason === "badFormat" ? "gymSettings.logo.badFormat" : "gymSettings.logo.tooLarge"));
  }

  async function onFile(file: File) {
    try {
      await checkLogoFile(file);
    } catch (rejection) {
      if (rejection instanceof ImageRejectedError) showRejection(rejection);
      else setError(toUserMessage(rejection));
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await uploadGymLogo(deps, gym.id, file);
    } catch (failure) {
      if (failure instanceof ImageRejectedError) showRejection(failure);
      else {
        console.error("[gymSettings] logo upload failed:", failure);
        setError(toUserMessage(failure));
      }
    } finally {
      setBusy(false);
    }
  }

  async function onRemove() {
    setBusy(true);
    setError(null);
    try {
      await removeGymLogo(deps, gym.id);
    } catch (failure) {
      console.error("[gymSettings] logo remove failed:", failure);
      setError(toUserMessage(failure));
    } finally {
      setBusy(false);
    }
  }

  const hasLogo = Boolean(gym.logoUrl);
  return (
    <div>
      <div className="flex items-center gap-4">
        <GymLogoPreview logoUrl={gym.logoUrl} />
        <div className="space-y-2">
          <div className="flex flex-wrap gap-2">
            <ImageFileButton
              accept={LOGO_TYPES}
              inputLabel={t("gymSettings.logo.upload")}
              onFile={(file) => void onFile(file)}
              variant="outline"
              size="sm"
              loading={busy}
              icon={<Upload className="h-4 w-4" aria-hidden="true" />}
            >
              {t(hasLogo ? "gymSettings.logo.replace" : "gymSettings.logo.upload")}
            </ImageFileButton>
            {hasLogo && (
              <Button variant="ghost" size="sm" disabled={busy} onClick={() => void onRemove()}>
                {t("common.remove")}
              </Button>
            )}
          </div>
          <p className="text-sm text-text-secondary">{t("gymSettings.logo.hint")}</p>
        </div>
      </div>
      {error && (
        <p role="alert" className="mt-2 text-sm text-danger-fg">
          {error}
        </p>
      )}
    </div>
  );
}
