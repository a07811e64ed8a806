/** The patient dialog's private notes: the viewer's own, colleagues' while consent is active, and note editing. */
import { useEffect, useState } from "react";
import { Lock } from "lucide-react";
import { Button, ConfirmModal, Textarea } from "../../../components";
import { toUserMessage } from "../../../errors/toUserMessage";
import { localeTag } from "../../../i18n";
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import { sameFormValue } from "../../../lib/forms/formChanges";
import { formatDateTimeInZone } from "../../../lib/time/zonedTime";
import { activeConsent } from "./consentRules";
import type { PatientSectionProps } from "./ConsentSection";
import { canAddNote, canSeeNotesSection, isOwnNote, NOTE_MAX_LENGTH } from "./noteRules";
import { isRelatedToPatient } from "../patientRules";
import { servicesStore, useServicesStore } from "../servicesStore";

export function PrivateNotesSection({ patient, snapshot, role, userId, refreshKey }: PatientSectionProps) {
  const { t, i18n } = useAppTranslation();
  const locale = localeTag(i18n.language);
  const notes = useServicesStore((state) => state.patientNotes[patient.id]) ?? [];
  const consents = useServicesStore((state) => state.patientConsents[patient.id]);
  const names = useServicesStore((state) => state.noteProfileNames);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [draft, setDraft] = useState("");
  // `opened` is the body the edit began with: saving it unchanged writes nothing over a later edit made elsewhere.
  const [editing, setEditing] = useState<{ id: string; body: string; opened: string } | null>(null);
  const [deleting, setDeleting] = useState<string | null>(null);

  const related = isRelatedToPatient({ userId, patient, ...snapshot });
  const mayLoad = canSeeNotesSection(role, related, 0);
  useEffect(() => {
    if (!mayLoad) return;
    let live = true;
    servicesStore
      .getState()
      .loadPatientNotes(patient.id)
      .then(() => live && setError(null))
      .catch((failure: unknown) => live && setError(toUserMessage(failure)));
    return () => {
      live = false;
    };
  }, [patient.id, role, related, mayLoad, refreshKey]);

  if (!canSeeNotesSection(role, related, notes.length)) return null;
  const canAdd = canAddNote(role, related);
  const shared = activeConsent(consents ?? [], patient.id) !== null;

  const run = (action: () => Promise<void>, after?: () => void) => {
    if (busy) return;
    setBusy(true);
    setError(null);
    action()
      .then(() => after?.())
      .catch((failure: unknown) => setError(toUserMessage(failure)))
      .finally(() => setBusy(false));
  };
  const store = () => servicesStore.getState();

  return (
    <section className="flex flex-col gap-2" aria-labelledby="notes-title">
      <div className="flex items-center gap-2">
        <Lock className="h-4 w-4" aria-hidden />
        <h3 id="notes-title" className="font-semibold text-text">
          {t("services.notes.title")}
        </h3>
      </div>
      <p className="text-sm text-text-secondary">
        {shared ? t("services.notes.sharedHint") : t("services.notes.privateHint")}
      </p>
      {canAdd && (
        <div className="flex flex-col gap-2">
          <Textarea
            label={t("services.notes.newLabel")}
            placeholder={t("services.notes.placeholder")}
            maxLength={NOTE_MAX_LENGTH}
            value={draft}
            onChange={(event) => setDraft(event.target.value)}
          />
          <div>
            <Button
              size="sm"
              disabled={busy || !draft.trim()}
              onClick={() => run(() => store().addPatientNote(patient.id, draft), () => setDraft(""))}
            >
              {t("services.notes.add")}
            </Button>
          </div>
        </div>
      )}
      {notes.length === 0 ? (
        <p className="text-sm text-text-secondary">{t("services.notes.empty")}</p>
      ) : (
        <ul className="flex flex-col gap-3">
          {notes.map((note) => {
            const own = isOwnNote(note, userId);
            const author = names[note.authorId];
            return (
              <li key={note.id} className="rounded border border-border p-3 text-sm">
                <p className="text-xs text-text-secondary">
                  {formatDateTimeInZone(note.createdAt, snapshot.timezone, locale)}
                  {note.pendingSync && ` · ${t("services.notes.pending")}`}
                  {!own &&
                    ` · ${author ? t("services.notes.sharedBy", { name: author }) : t("services.notes.sharedByUnknown")}`}
                </p>
                {editing?.id === note.id ? (
                  <div className="mt-2 flex flex-col gap-2">
                    <Textarea
                      label={t("services.notes.editLabel")}
                      maxLength={NOTE_MAX_LENGTH}
                      value={editing.body}
                      onChange={(event) => setEditing({ ...editing, body: event.target.value })}
                    />
                    <div className="flex gap-2">
                      <Button variant="secondary" size="sm" onClick={() => setEditing(null)}>
                        {t("common.cancel")}
                      </Button>
                      <Button
                        size="sm"
                        disabled={busy || !editing.body.trim()}
                        onClick={() =>
                          sameFormValue(editing.opened, editing.body)
                            ? setEditing(null)
                            : run(
                                () => store().updatePatientNote(note.id, editing.body),
                                () => setEditing(null),
                              )
                        }
                      >
                        {t("common.save")}
                      </Button>
                    </div>
                  </div>
                ) : (
                  <p className="mt-1 whitespace-pre-line">{note.body}</p>
                )}
                {own && editing?.id !== note.id && (
                  <div className="mt-2 flex gap-2">
                    <Button variant="secondary" size="sm" disabled={busy} onClick={() => setEditing({ id: note.id, body: note.body, opened: note.body })}>
                      {t("common.edit")}
                    </Button>
                    <Button variant="secondary" size="sm" disabled={busy}
                      onClick={() => {
                        setError(null);
                        setDeleting(note.id);
                      }}
                    >
                      {t("common.delete")}
                    </Button>
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      )}
      {error && deleting === null && (
        <p role="alert" className="text-sm text-danger">
          {error}
        </p>
      )}
      <ConfirmModal
        isOpen={deleting !== null}
        error={deleting !== null ? error : null}
        title={t("services.notes.deleteTitle")}
        message={t("services.notes.deleteMessage")}
        confirmLabel={t("common.delete")}
        destructive
        loading={busy}
        onClose={() => setDeleting(null)}
        onConfirm={() => deleting && run(() => store().deletePatientNote(deleting), () => setDeleting(null))}
      />
    </section>
  );
}
