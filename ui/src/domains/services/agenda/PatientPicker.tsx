/** Chooses the patient of a booking or seat: a registered patient, a gym member, or a new external person. */
import { useState } from "react";
import { Check } from "lucide-react";
import { Input } from "../../../components";
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import { patientPhone, patientRows } from "../patientRules";
import type { PatientChoice } from "./resolvePatient";
import type { ServicesSnapshot } from "../servicesModel";

export const PATIENT_PICKER_LIMIT = 8;

type Tab = "existing" | "member" | "external";

export interface PatientPickerProps {
  snapshot: ServicesSnapshot;
  canPickMember: boolean;
  value: PatientChoice | null;
  onChange(choice: PatientChoice | null): void;
  /** Patients who already hold a seat in the session, whom the server would refuse. */
  excludePatientIds?: readonly string[];
}

interface Row {
  key: string;
  title: string;
  detail: string | null;
  choice: PatientChoice;
}

function existingRows(snapshot: ServicesSnapshot, search: string, excluded: ReadonlySet<string>): Row[] {
  return patientRows(snapshot, Date.now(), search)
    .filter(({ patient }) => !excluded.has(patient.id))
    .map(({ patient, name }) => ({
    key: patient.id,
    title: name,
    detail: patientPhone(patient, snapshot) || null,
    choice: { kind: "existing", patientId: patient.id },
  }));
}

function memberRows(snapshot: ServicesSnapshot, search: string): Row[] {
  const needle = search.trim().toLowerCase();
  const registered = new Set(snapshot.patients.flatMap((p) => (p.profileId ? [p.profileId] : [])));
  return snapshot.members
    .filter((m) => !registered.has(m.id))
    .filter((m) => !needle || `${m.fullName ?? ""} ${m.email ?? ""}`.toLowerCase().includes(needle))
    .map((m) => {
      const name = m.fullName?.trim();
      return {
        key: m.id,
        title: name || m.email || "—",
        detail: name ? m.email : null,
        choice: { kind: "member", profileId: m.id },
      };
    });
}

function isChosen(value: PatientChoice | null, choice: PatientChoice): boolean {
  if (!value || value.kind !== choice.kind) return false;
  if (value.kind === "existing" && choice.kind === "existing") return value.patientId === choice.patientId;
  if (value.kind === "member" && choice.kind === "member") return value.profileId === choice.profileId;
  return false;
}

export function PatientPicker({ snapshot, canPickMember, value, onChange, excludePatientIds = [] }: PatientPickerProps) {
  const { t } = useAppTranslation();
  const [tab, setTab] = useState<Tab>(value?.kind ?? "existing");
  const [search, setSearch] = useState("");
  const [fullName, setFullName] = useState(value?.kind === "external" ? value.fullName : "");
  const [phone, setPhone] = useState(value?.kind === "external" ? value.phone : "");

  const tabs: Tab[] = canPickMember ? ["existing", "member", "external"] : ["existing", "external"];
  const switchTo = (next: Tab) => {
    setTab(next);
    setSearch("");
    // A person already typed on the external tab is chosen again when the tab comes back.
    onChange(next === "external" && (fullName || phone) ? { kind: "external", fullName, phone } : null);
  };
  const typeExternal = (name: string, number: string) => {
    setFullName(name);
    setPhone(number);
    onChange({ kind: "external", fullName: name, phone: number });
  };

  const rows =
    tab === "existing"
      ? existingRows(snapshot, search, new Set(excludePatientIds))
      : tab === "member"
        ? memberRows(snapshot, search)
        : [];

  return (
    <fieldset className="flex flex-col gap-3">
      <legend className="text-sm font-medium text-text">{t("services.patient.label")}</legend>
      <div role="tablist" className="flex gap-2 border-b border-border">
        {tabs.map((entry) => (
          <button
            key={entry}
            type="button"
            role="tab"
            aria-selected={tab === entry}
            className={
              tab === entry
                ? "border-b-2 border-primary px-3 py-1.5 text-sm font-medium text-primary"
                : "px-3 py-1.5 text-sm text-text-secondary"
            }
            onClick={() => switchTo(entry)}
          >
            {t(`services.patient.${entry}`)}
          </button>
        ))}
      </div>
      {tab === "external" ? (
        <div className="flex flex-col gap-2">
          <Input
            label={t("services.patient.fullName")}
            value={fullName}
            onChange={(event) => typeExternal(event.target.value, phone)}
          />
          <Input
            label={t("services.patient.phone")}
            type="tel"
            inputMode="tel"
            value={phone}
            onChange={(event) => typeExternal(fullName, event.target.value)}
          />
          <p className="text-xs text-text-secondary">{t("services.patient.externalHint")}</p>
        </div>
      ) : (
        <div className="flex flex-col gap-2">
          <Input
            label={t("services.patient.search")}
            placeholder={t("services.patient.search")}
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          {rows.length === 0 ? (
            <p className="text-sm text-text-secondary">{t("services.patient.noResults")}</p>
          ) : (
            <ul className="flex max-h-56 flex-col overflow-y-auto rounded-lg border border-border">
              {rows.slice(0, PATIENT_PICKER_LIMIT).map((row) => {
                const chosen = isChosen(value, row.choice);
                return (
                  <li key={row.key}>
                    <button
                      type="button"
                      aria-pressed={chosen}
                      className={`flex w-full items-center justify-between px-3 py-2 text-left text-sm ${chosen ? "bg-primary/10" : "hover:bg-surface-hover"}`}
                      onClick={() => onChange(row.choice)}
                    >
                      <span className="flex flex-col">
                        <span className="text-text">{row.title}</span>
                        {row.detail && <span className="text-xs text-text-secondary">{row.detail}</span>}
                      </span>
                      {chosen && <Check className="h-4 w-4 text-primary" aria-hidden />}
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      )}
    </fieldset>
  );
}
