/** One person's weekly hours and time off, with the forms that add to them. */
import { useState, type FormEvent } from "react";
import { Plus, Trash2 } from "lucide-react";
import { Button, Input, Select } from "../../../components";
import { toUserMessage } from "../../../errors/toUserMessage";
import { localeTag } from "../../../i18n";
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import {
  dateKeyInZone,
  formatDateKeyShort,
  formatTimeInZone,
  weekdayName,
} from "../../../lib/time/zonedTime";
import { TIME_OFF_REASON_MAX, WEEKDAYS_MONDAY_FIRST, gymLocalDateTimeToInstant } from "./availabilityRules";
import type { ServicesSnapshot, TimeOff } from "../servicesModel";
import { servicesStore } from "../servicesStore";
import { UnknownTimezoneNotice } from "../UnknownTimezoneNotice";

export interface AvailabilityEditorProps {
  practitionerId: string;
  snapshot: ServicesSnapshot;
}

function zonedText(instant: Date, zone: string, locale: string): string {
  return `${formatDateKeyShort(dateKeyInZone(instant, zone), locale)} ${formatTimeInZone(instant, zone, locale)}`;
}

function timeOffText(entry: TimeOff, zone: string, locale: string): string {
  const span = `${zonedText(entry.startsAt, zone, locale)} → ${zonedText(entry.endsAt, zone, locale)}`;
  return entry.reason ? `${span} · ${entry.reason}` : span;
}

export function AvailabilityEditor({ practitionerId, snapshot }: AvailabilityEditorProps) {
  const { t, i18n } = useAppTranslation();
  const locale = localeTag(i18n.language);
  const zone = snapshot.timezone;
  const [weekday, setWeekday] = useState(1);
  const [from, setFrom] = useState("09:00");
  const [to, setTo] = useState("13:00");
  const [offFrom, setOffFrom] = useState("");
  const [offTo, setOffTo] = useState("");
  const [reason, setReason] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const windows = snapshot.availability.filter((w) => w.practitionerId === practitionerId);
  const timeOff = snapshot.timeOff
    .filter((entry) => entry.practitionerId === practitionerId)
    .sort((a, b) => a.startsAt.getTime() - b.startsAt.getTime());

  const run = async (action: () => Promise<void>): Promise<boolean> => {
    setError(null);
    setBusy(true);
    try {
      await action();
      return true;
    } catch (failure) {
      setError(toUserMessage(failure));
      return false;
    } finally {
      setBusy(false);
    }
  };

  const addWindow = (event: FormEvent) => {
    event.preventDefault();
    void run(() => servicesStore.getState().addAvailability(practitionerId, { weekday, startTime: from, endTime: to }));
  };

  const addOff = async (event: FormEvent) => {
    event.preventDefault();
    const added = await run(() =>
      servicesStore.getState().addTimeOff(practitionerId, {
        startsAt: gymLocalDateTimeToInstant(offFrom, zone),
        endsAt: gymLocalDateTimeToInstant(offTo, zone),
        reason,
      }),
    );
    if (added) {
      setOffFrom("");
      setOffTo("");
      setReason("");
    }
  };

  const dayOptions = WEEKDAYS_MONDAY_FIRST.map((day) => ({ value: String(day), label: weekdayName(day, locale) }));

  return (
    <div className="flex flex-col gap-6">
      <UnknownTimezoneNotice snapshot={snapshot} />
      <section className="flex flex-col gap-3">
        <div>
          <h3 className="text-base font-semibold text-text">{t("services.availability.weekly")}</h3>
          <p className="text-sm text-text-secondary">{t("services.availability.weeklyHint", { zone })}</p>
        </div>
        <ul className="flex flex-col divide-y divide-border rounded-lg border border-border" aria-label={t("services.availability.weekly")}>
          {WEEKDAYS_MONDAY_FIRST.map((day) => {
            const ofDay = windows.filter((w) => w.weekday === day).sort((a, b) => a.startTime.localeCompare(b.startTime));
            return (
              <li key={day} className="flex flex-wrap items-center gap-3 px-3 py-2" data-weekday={day}>
                <span className="w-28 text-sm font-medium text-text">{weekdayName(day, locale)}</span>
                {ofDay.length === 0 ? (
                  <span className="text-sm text-text-secondary">{t("services.availability.closed")}</span>
                ) : (
                  ofDay.map((w) => (
                    <span key={w.id} className="inline-flex items-center gap-1 text-sm text-text">
                      {w.startTime.slice(0, 5)} – {w.endTime.slice(0, 5)}
                      <Button
                        variant="ghost"
                        size="sm"
                        aria-label={t("services.availability.removeWindow")}
                        icon={<Trash2 className="h-4 w-4" aria-hidden />}
                        disabled={busy}
                        onClick={() => void run(() => servicesStore.getState().removeAvailability(w.id))}
                      />
                    </span>
                  ))
                )}
              </li>
            );
          })}
        </ul>
        <form className="flex flex-wrap items-end gap-3" onSubmit={addWindow} noValidate>
          <Select
            label={t("services.availability.weekday")}
            value={String(weekday)}
            options={dayOptions}
            onChange={(event) => setWeekday(Number(event.target.value))}
          />
          <Input
            type="time"
            label={t("services.availability.from")}
            value={from}
            clearable={false}
            onChange={(event) => setFrom(event.target.value)}
          />
          <Input
            type="time"
            label={t("services.availability.to")}
            value={to}
            clearable={false}
            onChange={(event) => setTo(event.target.value)}
          />
          <Button type="submit" icon={<Plus className="h-4 w-4" aria-hidden />} disabled={busy}>
            {t("services.availability.addWindow")}
          </Button>
        </form>
      </section>

      <section className="flex flex-col gap-3">
        <h3 className="text-base font-semibold text-text">{t("services.availability.timeOff")}</h3>
        {timeOff.length === 0 ? (
          <p className="text-sm text-text-secondary">{t("services.availability.noTimeOff")}</p>
        ) : (
          <ul className="flex flex-col divide-y divide-border rounded-lg border border-border" aria-label={t("services.availability.timeOff")}>
            {timeOff.map((entry) => (
              <li key={entry.id} className="flex items-center justify-between gap-3 px-3 py-2 text-sm text-text">
                <span>{timeOffText(entry, zone, locale)}</span>
                <Button
                  variant="ghost"
                  size="sm"
                  aria-label={t("services.availability.removeTimeOff")}
                  icon={<Trash2 className="h-4 w-4" aria-hidden />}
                  disabled={busy}
                  onClick={() => void run(() => servicesStore.getState().removeTimeOff(entry.id))}
                />
              </li>
            ))}
          </ul>
        )}
        <form className="flex flex-wrap items-end gap-3" onSubmit={(event) => void addOff(event)} noValidate>
          <Input
            type="datetime-local"
            label={t("services.availability.from")}
            value={offFrom}
            clearable={false}
            onChange={(event) => setOffFrom(event.target.value)}
          />
          <Input
            type="datetime-local"
            label={t("services.availability.to")}
            value={offTo}
            clearable={false}
            onChange={(event) => setOffTo(event.target.value)}
          />
          <Input
            label={t("services.availability.reason")}
            value={reason}
            maxLength={TIME_OFF_REASON_MAX}
            onChange={(event) => setReason(event.target.value)}
          />
          <Button type="submit" icon={<Plus className="h-4 w-4" aria-hidden />} disabled={busy}>
            {t("services.availability.addTimeOff")}
          </Button>
        </form>
      </section>

      {error && (
        <p role="alert" className="text-sm text-danger-fg">
          {error}
        </p>
      )}
    </div>
  );
}
