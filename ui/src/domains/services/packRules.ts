/** Pure rules of packs and service payments: who may collect, what a practitioner may enter, a seat's payment state. */
import { toCents } from "../../lib/money/money";
import { MAX_AMOUNT } from "../../lib/money/parseAmount";
import { isAdminRole } from "../../lib/rolePolicy";
import { dateKeyInZone, shiftDateKey } from "../../lib/time/zonedTime";
import type { GymService, ServiceAppointment, ServiceAttendee, ServicePack } from "./servicesModel";
import type { ValidationErrors } from "./validationErrors";

export const PRACTITIONER_PAYMENT_WINDOW_DAYS = 7;
const MAX_PACK_SESSIONS = 500;
const DATE_KEY = /^\d{4}-\d{2}-\d{2}$/;

export type PackStatus = "active" | "exhausted" | "expired";
export type SeatPaymentState = "cancelled" | "paid" | "covered_by_pack" | "pack_available" | "unpaid";

export interface ServicePayment {
  amount: number;
  categoryId?: string | null;
  paidOn: string;
}

export interface PractitionerPaymentRules {
  amountLocked: boolean;
  categoryEditable: boolean;
  minDate: string | null;
  maxDate: string | null;
}

type PackChoice = Pick<ServicePack, "serviceId" | "sessionsUsed" | "sessionsTotal" | "expiresOn" | "createdAt">;

/** The pack that pays a session of this service: this service's packs first, then the oldest. */
export function pickPackForSession<P extends PackChoice>(
  packs: readonly P[],
  serviceId: string,
  startsAt: Date | number,
  zone: string,
): P | null {
  const usable = packs.filter(
    (p) => (p.serviceId === null || p.serviceId === serviceId) && p.sessionsUsed < p.sessionsTotal,
  );
  if (usable.length === 0) return null;
  // Reading the day in the zone is the costly step; only an expiry needs it.
  const day = usable.some((p) => p.expiresOn !== null) ? dateKeyInZone(startsAt, zone) : "";
  const candidates = usable.filter((p) => p.expiresOn === null || p.expiresOn >= day);
  const rank = (p: P) => (p.serviceId === serviceId ? 0 : 1);
  candidates.sort((a, b) => rank(a) - rank(b) || +a.createdAt - +b.createdAt);
  return candidates[0] ?? null;
}

/** The currency a sold pack carries: its service's, else the gym's for a pack of any service. */
export function packSaleCurrency(
  snapshot: { currency: string; services: readonly Pick<GymService, "id" | "currency">[] },
  serviceId: string | null,
): string {
  const service = serviceId ? snapshot.services.find((s) => s.id === serviceId) : undefined;
  return service?.currency ?? snapshot.currency;
}

export function canCollectServicePayment(input: {
  role: string | null;
  userId: string;
  appointmentPractitionerId: string;
  practitionersCanCollect: boolean;
}): boolean {
  if (isAdminRole(input.role)) return true;
  return (
    input.role === "practitioner" &&
    input.practitionersCanCollect === true &&
    input.userId === input.appointmentPractitionerId
  );
}

export function practitionerPaymentRules(role: string | null, today: string): PractitionerPaymentRules {
  if (isAdminRole(role)) return { amountLocked: false, categoryEditable: true, minDate: null, maxDate: null };
  return {
    amountLocked: true,
    categoryEditable: false,
    minDate: shiftDateKey(today, -PRACTITIONER_PAYMENT_WINDOW_DAYS),
    maxDate: today,
  };
}

export function isCalendarDate(text: string): boolean {
  if (!DATE_KEY.test(text)) return false;
  const date = new Date(`${text}T00:00:00Z`);
  return !Number.isNaN(date.getTime()) && date.toISOString().slice(0, 10) === text;
}

export type PaymentForRole =
  | { ok: false; errors: { amount?: true; date?: true } }
  | { ok: true; value: { amount?: number; categoryId?: string; paidOn: string } };

export function validatePaymentForRole(input: {
  role: string | null;
  today: string;
  price: number;
  amount?: number;
  categoryId?: string | null;
  paidOn: string;
}): PaymentForRole {
  const rules = practitionerPaymentRules(input.role, input.today);
  const errors: { amount?: true; date?: true } = {};
  const { paidOn, amount } = input;
  if (
    !isCalendarDate(paidOn) ||
    (rules.minDate !== null && paidOn < rules.minDate) ||
    (rules.maxDate !== null && paidOn > rules.maxDate)
  ) {
    errors.date = true;
  }
  let valueAmount: number | undefined;
  if (rules.amountLocked) {
    // Compared in cents: 0.1 + 0.2 typed by hand must still equal a price of 0.3.
    if (amount !== undefined && !(Number.isFinite(amount) && toCents(amount) === toCents(input.price))) errors.amount = true;
    valueAmount = input.price;
  } else {
    if (amount !== undefined && (!Number.isFinite(amount) || amount <= 0)) errors.amount = true;
    valueAmount = amount;
  }
  if (errors.amount || errors.date) return { ok: false, errors };
  const value: { amount?: number; categoryId?: string; paidOn: string } = { paidOn };
  if (valueAmount !== undefined) value.amount = valueAmount;
  if (rules.categoryEditable && input.categoryId) value.categoryId = input.categoryId;
  return { ok: true, value };
}

export type PaymentField = "amount" | "paidOn";
export const PAYMENT_FIELDS: readonly PaymentField[] = ["amount", "paidOn"];

export function validateServicePayment(input: { amount: number; paidOn: string }): ValidationErrors<PaymentField> {
  const errors: ValidationErrors<PaymentField> = {};
  if (!Number.isFinite(input.amount) || input.amount <= 0 || input.amount > MAX_AMOUNT) {
    errors.amount = "services.validation.amountRange";
  }
  if (!isCalendarDate(input.paidOn)) errors.paidOn = "services.validation.dateInvalid";
  return errors;
}

export type PackSaleField = "sessionsTotal" | "price" | "expiresOn";
export const PACK_SALE_FIELDS: readonly PackSaleField[] = ["sessionsTotal", "price", "expiresOn"];

export function validatePackSale(input: {
  sessionsTotal: number;
  price: number;
  expiresOn: string | null;
}): ValidationErrors<PackSaleField> {
  const errors: ValidationErrors<PackSaleField> = {};
  if (!Number.isInteger(input.sessionsTotal) || input.sessionsTotal < 1 || input.sessionsTotal > MAX_PACK_SESSIONS) {
    errors.sessionsTotal = "services.validation.sessionsRange";
  }
  if (!Number.isFinite(input.price) || input.price < 0 || input.price > MAX_AMOUNT) {
    errors.price = "services.validation.priceRange";
  }
  if (input.expiresOn !== null && !DATE_KEY.test(input.expiresOn)) errors.expiresOn = "services.validation.dateInvalid";
  return errors;
}

export function packStatus(
  pack: Pick<ServicePack, "sessionsUsed" | "sessionsTotal" | "expiresOn">,
  now: Date | number,
  zone: string,
): PackStatus {
  if (pack.sessionsUsed >= pack.sessionsTotal) return "exhausted";
  if (pack.expiresOn !== null && dateKeyInZone(now, zone) > pack.expiresOn) return "expired";
  return "active";
}

export function packBalance(pack: Pick<ServicePack, "sessionsUsed" | "sessionsTotal">): { remaining: number; total: number } {
  return { remaining: Math.max(0, pack.sessionsTotal - pack.sessionsUsed), total: pack.sessionsTotal };
}

export function isPackUnpaid(pack: Pick<ServicePack, "paidAt">): boolean {
  return pack.paidAt === null;
}

type SeatForPayment = Pick<ServiceAttendee, "status" | "packId" | "financeId">;

export function seatPaymentState(input: {
  attendee: SeatForPayment;
  appointment: Pick<ServiceAppointment, "status" | "startsAt" | "serviceId">;
  packs: readonly PackChoice[];
  zone: string;
}): SeatPaymentState {
  const { attendee, appointment } = input;
  if (attendee.status === "cancelled" || appointment.status === "cancelled") return "cancelled";
  if (attendee.financeId) return "paid";
  if (attendee.packId) return "covered_by_pack";
  if (
    attendee.status === "booked" &&
    pickPackForSession(input.packs, appointment.serviceId, appointment.startsAt, input.zone) !== null
  ) {
    return "pack_available";
  }
  return "unpaid";
}

export function isSeatPayable(input: {
  attendee: SeatForPayment;
  appointment: Pick<ServiceAppointment, "status">;
}): boolean {
  const { attendee, appointment } = input;
  if (attendee.status === "cancelled" || appointment.status === "cancelled") return false;
  return !attendee.packId && !attendee.financeId;
}
