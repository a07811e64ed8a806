/** The booking dialog: service, practitioner, a free slot or a typed time, the patient and a location. */
import { useMemo, useState } from "react";
import { Button, Input, Modal, Select } from "../../../components";
import { useGuardedSubmit } from "../../../components/useGuardedSubmit";
import { toUserMessage } from "../../../errors/toUserMessage";
import { localeTag } from "../../../i18n";
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import { formatTimeInZone } from "../../../lib/time/zonedTime";
import { bookingStart, canBook, readTypedTime } from "./bookingDraft";
import { freeSlots, type FreeSlot } from "../availability/freeSlots";
import { PatientPicker } from "./PatientPicker";
import { assignedPractitioners } from "../practitionerRoster";
import type { PatientChoice } from "./resolvePatient";
import type { ServicesSnapshot } from "../servicesModel";
import { servicesStore } from "../servicesStore";

const LOCATION_MAX = 120;

export interface NewAppointmentModalProps {
  isOpen: boolean;
  onClose(): void;
  snapshot: ServicesSnapshot;
  isAdmin: boolean;
  userId: string;
  initialDateKey: string;
  initialPractitionerId: string | null;
  /** Hears the start of a booking once it is saved, so the agenda can show its day. */
  onBooked?(startsAt: Date): void;
}

export function NewAppointmentModal(props: NewAppointmentModalProps) {
  if (!props.isOpen) return null;
  // Mounted per opening, so each booking starts from the opening values.
  return <BookingDialog {...props} />;
}

function BookingDialog(props: NewAppointmentModalProps) {
  const { onClose, snapshot, isAdmin, userId, initialDateKey, initialPractitionerId, onBooked } = props;
  const { t, i18n } = useAppTranslation();
  const locale = localeTag(i18n.language);
  const zone = snapshot.timezone;

  const bookable = useMemo(
    () =>
      snapshot.services
        .filter(
          (s) =>
            s.active &&
            (isAdmin || snapshot.assignments.some((a) => a.serviceId === s.id && a.practitionerId === userId)),
        )
        .sort((a, b) => a.name.localeCompare(b.name, locale)),
    [snapshot, isAdmin, userId, locale],
  );

  // The user's own choice of service; until there is one, the first bookable service, even one that arrives after opening.
  const [serviceId, setServiceId] = useState<string | null>(null);
  const [practitionerId, setPractitionerId] = useState<string | null>(isAdmin ? initialPractitionerId : userId);
  const [dateKey, setDateKey] = useState(initialDateKey);
  const [slot, setSlot] = useState<FreeSlot | null>(null);
  const [customTime, setCustomTime] = useState("");
  // Which of the two starts of a time the clocks repeat the user picked; a new date or time asks again.
  const [repeatedPick, setRepeatedPick] = useState<number | null>(null);
  const [patient, setPatient] = useState<PatientChoice | null>(null);
  const [location, setLocation] = useState("");
  const [error, setError] = useState<string | null>(null);
  const { submitting: saving, submit } = useGuardedSubmit((failure) => setError(toUserMessage(failure)));

  const service = bookable.find((s) => s.id === serviceId) ?? bookable[0] ?? null;
  const offered = useMemo(() => {
    if (!service) return [];
    const all = assignedPractitioners(snapshot, service.id);
    return isAdmin ? all : all.filter((p) => p.id === userId);
  }, [snapshot, service, isAdmin, userId]);
  const practitioner = offered.some((p) => p.id === practitionerId) ? practitionerId : offered[0]?.id ?? null;

  const slots = useMemo(() => {
    if (!service || !practitioner) return [];
    return freeSlots({
      dateKey,
      zone,
      durationMin: service.durationMin,
      windows: snapshot.availability.filter((w) => w.practitionerId === practitioner),
      timeOff: snapshot.timeOff.filter((o) => o.practitionerId === practitioner),
      busy: snapshot.appointments.filter((a) => a.practitionerId === practitioner && a.status !== "cancelled"),
    });
  }, [snapshot, service, practitioner, dateKey, zone]);

  const typed = readTypedTime(dateKey, customTime, zone);
  const start = bookingStart({ dateKey, customTime, slot, zone, repeatedPick });
  const ready = canBook({
    serviceId: service?.id ?? null,
    practitionerId: practitioner,
    start,
    individual: service?.kind === "individual",
    patient,
  });

  const book = () => {
    if (!ready || !service || !practitioner || !start) return;
    setError(null);
    const booking = { serviceId: service.id, practitionerId: practitioner, startsAt: start, patient, location: location.trim() || null };
    submit(
      () => servicesStore.getState().createAppointment(booking),
      () => {
        onBooked?.(start);
        onClose();
      },
    );
  };

  return (
    <Modal
      isOpen
      onClose={onClose}
      size="lg"
      title={t("services.agenda.newAppointment")}
      footer={
        bookable.length > 0 && (
          <>
            <Button variant="outline" onClick={onClose} disabled={saving}>
              {t("common.cancel")}
            </Button>
            <Button onClick={book} disabled={!ready || saving} loading={saving}>
              {t("services.agenda.book")}
            </Button>
          </>
        )
      }
    >
      {bookable.length === 0 ? (
        <p className="text-sm text-text-secondary">{t("services.agenda.noBookableServices")}</p>
      ) : (
        <div className="flex flex-col gap-4">
          <div className="grid gap-3 sm:grid-cols-2">
            <Select
              label={t("services.agenda.service")}
              value={service?.id ?? ""}
              onChange={(event) => {
                setServiceId(event.target.value);
                setSlot(null);
              }}
              options={bookable.map((s) => ({ value: s.id, label: s.name }))}
            />
            <Select
              label={t("services.agenda.practitioner")}
              value={practitioner ?? ""}
              disabled={!isAdmin}
              placeholder={offered.length === 0 ? t("services.agenda.noPractitioners") : undefined}
              onChange={(event) => {
                setPractitionerId(event.target.value || null);
                setSlot(null);
              }}
              options={offered.map((p) => ({ value: p.id, label: p.name }))}
            />
          </div>
          <div className="grid gap-3 sm:grid-cols-2">
            <Input
              label={t("services.agenda.date")}
              type="date"
              value={dateKey}
              onChange={(event) => {
                setDateKey(event.target.value);
                setSlot(null);
                setRepeatedPick(null);
              }}
            />
            <Input
              label={t("services.agenda.customTime")}
              type="time"
              value={customTime}
              onChange={(event) => {
                setCustomTime(event.target.value);
                setSlot(null);
                setRepeatedPick(null);
              }}
            />
          </div>
          {typed.kind === "skipped" && (
            <p role="alert" className="text-sm text-danger-fg">
              {t("services.agenda.typedTimeSkipped", { time: customTime })}
            </p>
          )}
          {typed.kind === "repeated" && (
            <div className="flex flex-col gap-2" data-testid="repeated-time">
              <p className="text-sm text-text">{t("services.agenda.typedTimeRepeated", { time: customTime })}</p>
              <div className="flex flex-wrap gap-2">
                {typed.choices.map((choice) => (
                  <Button
                    key={+choice}
                    size="sm"
                    variant={repeatedPick === +choice ? "primary" : "outline"}
                    aria-pressed={repeatedPick === +choice}
                    onClick={() => setRepeatedPick(+choice)}
                  >
                    {formatTimeInZone(choice, zone, locale)}
                  </Button>
                ))}
              </div>
            </div>
          )}
          <section className="flex flex-col gap-2">
            <h3 className="text-sm font-medium text-text">{t("services.agenda.freeSlots")}</h3>
            {slots.length === 0 ? (
              <p className="text-sm text-text-secondary">{t("services.agenda.noFreeSlots")}</p>
            ) : (
              <div className="flex flex-wrap gap-2">
                {slots.map((entry) => {
                  const pressed = customTime === "" && slot?.startsAt.getTime() === entry.startsAt.getTime();
                  return (
                    <Button
                      key={entry.startsAt.getTime()}
                      size="sm"
                      variant={pressed ? "primary" : "outline"}
                      aria-pressed={pressed}
                      onClick={() => {
                        setSlot(entry);
                        setCustomTime("");
                      }}
                    >
                      {formatTimeInZone(entry.startsAt, zone, locale)}
                    </Button>
                  );
                })}
              </div>
            )}
            <p className="text-xs text-text-secondary">{t("services.agenda.timezoneNote", { zone })}</p>
          </section>
          <PatientPicker snapshot={snapshot} canPickMember={isAdmin} value={patient} onChange={setPatient} />
          {service?.kind === "group" && (
            <p className="text-xs text-text-secondary">{t("services.agenda.patientOptional")}</p>
          )}
          <Input
            label={t("services.agenda.location")}
            value={location}
            maxLength={LOCATION_MAX}
            onChange={(event) => setLocation(event.target.value)}
          />
          {error && (
            <p role="alert" className="text-sm text-danger-fg">
              {error}
            </p>
          )}
        </div>
      )}
    </Modal>
  );
}
