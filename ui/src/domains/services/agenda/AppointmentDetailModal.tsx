/** One appointment: its seats with attendance and payment actions, adding patients, and cancelling it. */
import { useState } from "react";
import { Button, ConfirmModal, Modal } from "../../../components";
import { useGuardedSubmit } from "../../../components/useGuardedSubmit";
import { toUserMessage } from "../../../errors/toUserMessage";
import { localeTag } from "../../../i18n";
import { useAppTranslation } from "../../../i18n/useAppTranslation";
import { formatCurrency } from "../../../lib/format";
import { isAdminRole } from "../../../lib/rolePolicy";
import { dateKeyInZone, formatDateKeyShort, formatTimeRange } from "../../../lib/time/zonedTime";
import { agendaItems, type AgendaAttendee } from "./agendaItems";
import { attendeeActions, canCancelAppointment, isSeatTaken, seatsLeft, type SeatAction } from "../agendaRules";
import { canCollectServicePayment, isSeatPayable } from "../packRules";
import { PatientPicker } from "./PatientPicker";
import { PaymentStateBadge } from "../packs/PaymentStateBadge";
import { RegisterServicePaymentModal } from "../packs/RegisterServicePaymentModal";
import type { PatientChoice } from "./resolvePatient";
import type { ServicesSnapshot } from "../servicesModel";
import { servicesStore } from "../servicesStore";

export interface AppointmentDetailModalProps {
  appointmentId: string | null;
  onClose(): void;
  snapshot: ServicesSnapshot;
  role: string | null;
  userId: string;
}

const ACTION_LABELS: Record<SeatAction, string> = {
  attend: "services.attendance.attended",
  no_show: "services.attendance.noShow",
  cancel: "services.attendance.cancelSeat",
  undo: "services.attendance.undo",
};

function runSeatAction(action: SeatAction, seatId: string): Promise<void> {
  const store = servicesStore.getState();
  if (action === "attend") return store.markAttendance(seatId, "attended");
  if (action === "no_show") return store.markAttendance(seatId, "no_show");
  if (action === "undo") return store.markAttendance(seatId, "booked");
  return store.cancelAttendance(seatId);
}

export function AppointmentDetailModal(props: AppointmentDetailModalProps) {
  if (!props.appointmentId) return null;
  // Every opening and every other appointment starts a fresh dialog: no error, panel, choice or running action carries over.
  return <AppointmentDialog key={props.appointmentId} {...props} appointmentId={props.appointmentId} />;
}

function AppointmentDialog({ appointmentId, onClose, snapshot, role, userId }: AppointmentDetailModalProps & { appointmentId: string }) {
  const { t, i18n } = useAppTranslation();
  const locale = localeTag(i18n.language);
  const [error, setError] = useState<string | null>(null);
  const { submitting, submit } = useGuardedSubmit((failure) => setError(toUserMessage(failure)));
  // Which action runs, read only while one does.
  const [runningKey, setRunningKey] = useState<string | null>(null);
  const running = submitting ? runningKey : null;
  const [adding, setAdding] = useState(false);
  const [choice, setChoice] = useState<PatientChoice | null>(null);
  const [paying, setPaying] = useState<AgendaAttendee | null>(null);
  const [confirming, setConfirming] = useState(false);

  const appointment = snapshot.appointments.find((a) => a.id === appointmentId);
  if (!appointment) return null;
  const at = +appointment.startsAt;
  const item = agendaItems(snapshot, {
    from: at - 1,
    to: at + 1,
    practitionerId: appointment.practitionerId,
  }).find((entry) => entry.appointment.id === appointmentId);
  if (!item) return null;

  const zone = snapshot.timezone;
  const cancelled = appointment.status === "cancelled";
  const mayAct = !cancelled && (isAdminRole(role) || userId === appointment.practitionerId);
  const seats = snapshot.attendees.filter((s) => s.appointmentId === appointment.id);
  const left = seatsLeft(appointment, seats);
  const isGroup = item.service?.kind === "group";
  const mayCollect = canCollectServicePayment({
    role,
    userId,
    appointmentPractitionerId: appointment.practitionerId,
    practitionersCanCollect: snapshot.practitionersCanCollect,
  });

  const run = (key: string, action: () => Promise<void>, after?: () => void) => {
    if (submitting) return;
    setRunningKey(key);
    setError(null);
    submit(action, after);
  };

  const summary = [
    `${formatDateKeyShort(dateKeyInZone(appointment.startsAt, zone), locale)} · ${formatTimeRange(appointment.startsAt, appointment.endsAt, zone, locale)}`,
    [item.practitionerName, appointment.location, formatCurrency(appointment.price, appointment.currency, locale)]
      .filter(Boolean)
      .join(" · "),
  ];

  return (
    <>
      <Modal
        isOpen
        onClose={onClose}
        size="lg"
        title={item.service?.name ?? t("services.agenda.appointment")}
        footer={
          <>
            {mayAct && canCancelAppointment(appointment, seats) && (
              <Button variant="danger" disabled={running !== null} onClick={() => setConfirming(true)}>
                {t("services.agenda.cancelAppointment")}
              </Button>
            )}
            <Button variant="outline" onClick={onClose}>
              {t("common.close")}
            </Button>
          </>
        }
      >
        <div className="flex flex-col gap-4">
          <div className="text-sm text-text-secondary">
            {summary.map((line) => (
              <p key={line}>{line}</p>
            ))}
            {cancelled && <p className="text-danger-fg">{t("services.agenda.cancelled")}</p>}
            {isGroup && (
              <p>{t("services.agenda.seats", { taken: item.seatsTaken, count: appointment.capacity })}</p>
            )}
          </div>

          {item.attendees.length === 0 ? (
            <p className="text-sm text-text-secondary">{t("services.agenda.noAttendees")}</p>
          ) : (
            <ul className="flex flex-col divide-y divide-border rounded-lg border border-border">
              {item.attendees.map((attendee) => {
                const seat = seats.find((s) => s.id === attendee.id);
                const actions = mayAct && seat ? attendeeActions(seat, appointment) : [];
                const payable = mayAct && seat && isSeatPayable({ attendee: seat, appointment }) && mayCollect;
                return (
                  <li key={attendee.id} className="flex flex-wrap items-center gap-2 px-3 py-2 text-sm">
                    <span className="flex-1 text-text">{attendee.patientName}</span>
                    <span className="text-text-secondary">{t(`services.attendance.status.${attendee.status}`)}</span>
                    <PaymentStateBadge state={attendee.payment} />
                    {actions.map((action) => {
                      const key = `${attendee.id}:${action}`;
                      return (
                        <Button
                          key={action}
                          size="sm"
                          variant={action === "attend" ? "primary" : "outline"}
                          disabled={running !== null}
                          loading={running === key}
                          onClick={() => run(key, () => runSeatAction(action, attendee.id))}
                        >
                          {t(ACTION_LABELS[action])}
                        </Button>
                      );
                    })}
                    {payable && (
                      <Button size="sm" variant="outline" disabled={running !== null} onClick={() => setPaying(attendee)}>
                        {t("services.payment.register")}
                      </Button>
                    )}
                  </li>
                );
              })}
            </ul>
          )}

          {mayAct && isGroup && left > 0 && !adding && (
            <Button variant="outline" disabled={running !== null} onClick={() => setAdding(true)}>
              {t("services.agenda.addAttendeeCta", { count: left })}
            </Button>
          )}
          {adding && (
            <div className="flex flex-col gap-3 rounded-lg border border-border p-3">
              <PatientPicker
                snapshot={snapshot}
                canPickMember={isAdminRole(role)}
                value={choice}
                onChange={setChoice}
                excludePatientIds={seats.filter(isSeatTaken).map((s) => s.patientId)}
              />
              <div className="flex justify-end gap-2">
                <Button variant="outline" disabled={running !== null} onClick={() => setAdding(false)}>
                  {t("common.cancel")}
                </Button>
                <Button
                  disabled={!choice || running !== null}
                  loading={running === "add"}
                  onClick={() =>
                    choice &&
                    run("add", () => servicesStore.getState().addAttendee(appointment.id, choice), () => {
                      setAdding(false);
                      setChoice(null);
                    })
                  }
                >
                  {t("services.agenda.addAttendee")}
                </Button>
              </div>
            </div>
          )}

          {error && (
            <p role="alert" className="text-sm text-danger-fg">
              {error}
            </p>
          )}
        </div>
      </Modal>

      <ConfirmModal
        isOpen={confirming}
        title={t("services.agenda.cancelAppointmentTitle")}
        message={t("services.agenda.cancelAppointmentMessage")}
        confirmLabel={t("services.agenda.cancelAppointment")}
        loading={running === "cancel-appointment"}
        onClose={() => setConfirming(false)}
        onConfirm={() =>
          run("cancel-appointment", () => servicesStore.getState().cancelAppointment(appointment.id), () => {
            setConfirming(false);
            onClose();
          })
        }
      />

      <RegisterServicePaymentModal
        key={paying?.id}
        isOpen={paying !== null}
        onClose={() => setPaying(null)}
        subject={`${item.service?.name ?? t("services.agenda.appointment")} — ${paying?.patientName ?? ""}`}
        defaultAmount={appointment.price}
        currency={appointment.currency}
        categories={snapshot.incomeCategories}
        role={role}
        timezone={zone}
        onSubmit={(payment) => servicesStore.getState().registerSessionPayment(paying!.id, payment)}
      />
    </>
  );
}
