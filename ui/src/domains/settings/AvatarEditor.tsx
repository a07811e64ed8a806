/** The profile picture: preview, upload of a checked image to "avatars", and removal. */
import { useState } from "react";
import { ImageIcon } from "lucide-react";
import { Button } from "../../components";
import type { Profile } from "../../backend/mappers";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { AVATAR_TYPES, checkAvatarFile, removeAvatar, uploadAvatar, type AvatarDeps } from "./avatarWrites";
import { ImageFileButton } from "./ImageFileButton";
import { ImageRejectedError } from "./imageStorage";

export interface AvatarEditorProps extends AvatarDeps {
  profile: Profile | null;
  online: boolean;
}

function initialOf(profile: Profile | null): string {
  const source = profile?.fullName?.trim() || profile?.email || "?";
  return source.charAt(0).toUpperCase();
}

export function AvatarEditor({ profile, online, ...deps }: AvatarEditorProps) {
  const { t } = useAppTranslation();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const inactive = busy || !online;

  async function onFile(file: File) {
    if (!profile?.id) return;
    let type;
    try {
      type = await checkAvatarFile(file);
    } catch (rejection) {
      if (rejection instanceof ImageRejectedError) {
        setError(rejection.reason === "badFormat" ? "settings.avatarBadFormat" : "settings.avatarTooLarge");
      } else {
        console.error("[settings] avatar upload failed:", rejection);
        setError("errors.generic");
      }
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await uploadAvatar(deps, profile.id, file, type);
    } catch (failure) {
      console.error("[settings] avatar upload failed:", failure);
      setError("errors.generic");
    } finally {
      setBusy(false);
    }
  }

  async function onRemove() {
    if (!profile?.id) return;
    setBusy(true);
    setError(null);
    try {
      await removeAvatar(deps, profile.id);
    } catch (failure) {
      console.error("[settings] avatar remove failed:", failure);
      setError("errors.generic");
    } finally {
      setBusy(false);
    }
  }

  return (
    <div className="mb-6 flex items-start gap-4">
      {profile?.avatarUrl ? (
        <img src={profile.avatarUrl} alt={t("settings.avatar")} className="h-16 w-16 shrink-0 rounded-full object-cover" />
      ) : (
        <span
          aria-hidden="true"
          className="inline-flex h-16 w-16 shrink-0 items-center justify-center rounded-full bg-primary/10 text-xl font-medium text-text"
        >
          {initialOf(profile)}
        </span>
      )}
      <div className="min-w-0 space-y-2">
        <div>
          <p className="text-sm font-medium text-text">{t("settings.avatar")}</p>
          <p className="text-sm text-text-secondary">{t("settings.avatarHint")}</p>
        </div>
        <div className="flex flex-wrap gap-2">
          <ImageFileButton
            accept={AVATAR_TYPES}
            inputLabel={t("settings.uploadAvatar")}
            onFile={(file) => void onFile(file)}
            variant="outline"
            size="sm"
            icon={<ImageIcon className="h-4 w-4" aria-hidden="true" />}
            disabled={inactive}
          >
            {t("settings.uploadAvatar")}
          </ImageFileButton>
          {profile?.avatarUrl && (
            <Button variant="outline" size="sm" disabled={inactive} onClick={() => void onRemove()}>
              {t("settings.removeAvatar")}
            </Button>
          )}
        </div>
        {!online && <p className="text-sm text-text-secondary">{t("offline.needsConnection")}</p>}
        {error && (
          <p role="alert" className="text-sm text-danger-fg">
            {t(error)}
          </p>
        )}
      </div>
    </div>
  );
}
