/** The profile section: picture, then the name, e-mail and phone in view or edit mode. */
import { useEffect, useState, type FormEvent } from "react";
import { Button, Input } from "../../components";
import { useRecordReset } from "../../components/useRecordReset";
import type { Profile } from "../../backend/mappers";
import { changedColumns, changedFields, hasChanges } from "../../lib/forms/formChanges";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { isPersonNameTooLong, PERSON_NAME_MAX_LENGTH } from "../../lib/personName";
import type { ProfilePatch } from "../../session/authStore";
import { AvatarEditor } from "./AvatarEditor";
import type { ImageStorage } from "./imageStorage";
import { SettingsSection } from "./SettingsSection";

export interface ProfileSectionProps {
  profile: Profile | null;
  updateProfile(patch: ProfilePatch): Promise<void>;
  storage: ImageStorage;
  online: boolean;
}

interface ProfileFields {
  fullName: string;
  email: string;
  phone: string;
}

function fieldsOf(profile: Profile | null): ProfileFields {
  return { fullName: profile?.fullName ?? "", email: profile?.email ?? "", phone: profile?.phone ?? "" };
}

const PROFILE_COLUMNS = {
  fullName: (value: string) => ({ full_name: value }),
  email: (value: string) => ({ email: value }),
  phone: (value: string) => ({ phone: value.trim() === "" ? null : value.trim() }),
};

/** One line cut to its column, the whole in its title: a long e-mail ran over the card's edge. */
function Detail({ label, value }: { label: string; value: string }) {
  return (
    <div className="min-w-0">
      <dt className="text-sm text-text-secondary">{label}</dt>
      <dd className="truncate text-sm text-text" title={value}>
        {value}
      </dd>
    </div>
  );
}

export function ProfileSection({ profile, updateProfile, storage, online }: ProfileSectionProps) {
  const { t } = useAppTranslation();
  const [editing, setEditing] = useState(false);
  const [saving, setSaving] = useState(false);
  // Keys, not texts: a message shown before a language switch reads in the new language.
  const [message, setMessage] = useState<string | null>(null);
  const [fields, setFields] = useState<ProfileFields>(() => fieldsOf(profile));
  // What the edit opened with: a save sends only what differs, so a change made elsewhere meanwhile stands.
  const [opened, setOpened] = useState<ProfileFields>(() => fieldsOf(profile));
  const [nameError, setNameError] = useState<string | null>(null);

  useEffect(() => {
    if (!editing) setFields(fieldsOf(profile));
  }, [profile, editing]);

  // Another account's profile never opens in the edit the previous one left, nor shows its messages.
  useRecordReset(profile?.id ?? "", false, () => {
    setEditing(false);
    setFields(fieldsOf(profile));
    setMessage(null);
    setNameError(null);
  });

  const set = (key: keyof ProfileFields) => (event: { target: { value: string } }) => {
    setFields((current) => ({ ...current, [key]: event.target.value }));
    if (key === "fullName") setNameError(null);
  };

  function edit() {
    setOpened(fieldsOf(profile));
    setFields(fieldsOf(profile));
    setEditing(true);
  }

  function cancel() {
    setFields(fieldsOf(profile));
    setMessage(null);
    setNameError(null);
    setEditing(false);
  }

  async function save(event: FormEvent) {
    event.preventDefault();
    if (isPersonNameTooLong(fields.fullName)) {
      setNameError("fieldErrors.tooLong");
      return;
    }
    setSaving(true);
    setMessage(null);
    const changes = changedFields(opened, fields);
    try {
      if (hasChanges(changes)) await updateProfile(changedColumns(changes, PROFILE_COLUMNS) as ProfilePatch);
      setMessage(changes.email !== undefined ? "settings.emailConfirmation" : "settings.profileUpdated");
      setEditing(false);
    } catch (error) {
      console.error("[settings] profile update failed:", error);
      setMessage("errors.generic");
    } finally {
      setSaving(false);
    }
  }

  const messageLine = message && (
    <p role="status" className="text-sm text-text-secondary">
      {t(message)}
    </p>
  );

  return (
    <SettingsSection
      id="profile"
      title={t("settings.profile")}
      action={
        !editing && (
          <Button variant="outline" size="sm" onClick={edit}>
            {t("settings.edit")}
          </Button>
        )
      }
    >
      <AvatarEditor profile={profile} online={online} storage={storage} updateProfile={updateProfile} />
      {editing ? (
        <form className="space-y-4" onSubmit={(event) => void save(event)}>
          <Input label={t("settings.fullName")} value={fields.fullName} error={nameError ? t(nameError, { count: PERSON_NAME_MAX_LENGTH }) : undefined} onChange={set("fullName")} />
          <Input label={t("settings.email")} type="email" value={fields.email} onChange={set("email")} />
          <Input
            label={t("settings.phone")}
            type="tel"
            placeholder={t("settings.phonePlaceholder")}
            value={fields.phone}
            onChange={set("phone")}
          />
          {messageLine}
          <div className="flex gap-2">
            <Button type="submit" disabled={saving}>
              {t(saving ? "settings.saving" : "settings.save")}
            </Button>
            <Button variant="outline" disabled={saving} onClick={cancel}>
              {t("settings.cancel")}
            </Button>
          </div>
        </form>
      ) : (
        <div className="space-y-4">
          <dl className="grid gap-4 sm:grid-cols-[minmax(0,1fr)_minmax(0,2fr)_minmax(0,1fr)]">
            <Detail label={t("settings.fullName")} value={profile?.fullName?.trim() ? profile.fullName : t("settings.noName")} />
            <Detail label={t("settings.email")} value={profile?.email ?? ""} />
            <Detail label={t("settings.phone")} value={profile?.phone ? profile.phone : "—"} />
          </dl>
          {messageLine}
        </div>
      )}
    </SettingsSection>
  );
}
