/** Selling packs and registering session and pack payments, with the income entry mirrored under the idempotency key. */
import { eq } from "drizzle-orm";
import { gymFinances, gymServiceAttendees, gymServicePacks } from "../../../lib/db";
import { isAdminRole } from "../../../lib/rolePolicy";
import { ServiceError, ServicePaymentRuleError } from "../../../lib/serviceErrors";
import { dateKeyInZone } from "../../../lib/time/zonedTime";
import { registerServicePaymentArgs, sellServicePackArgs } from "../../../sync/queue/serviceRpc";
import {
  canCollectServicePayment,
  isSeatPayable,
  PACK_SALE_FIELDS,
  packSaleCurrency,
  PAYMENT_FIELDS,
  validatePackSale,
  validatePaymentForRole,
  validateServicePayment,
  type ServicePayment,
} from "../packRules";
import { queueServiceCall, type ServicesActionContext, type ServicesWriteDeps } from "../servicesWriteDeps";
import { throwFirstValidationError } from "../validationErrors";

const SERVICES_CATEGORY = "services";

export interface PackSale {
  patientId: string;
  serviceId: string | null;
  sessionsTotal: number;
  price: number;
  expiresOn: string | null;
  collect?: { categoryId?: string | null; paidOn: string };
}

type PaymentTarget = { seatId: string } | { packId: string };

function requireAdmin(context: ServicesActionContext): void {
  if (!isAdminRole(context.viewer.role)) throw new ServiceError("NOT_ALLOWED");
}

function defaultIncomeCategory(context: ServicesActionContext): string | null {
  const found = context.snapshot.incomeCategories.find(
    (c) => c.isDefault && c.name.trim().toLowerCase() === SERVICES_CATEGORY,
  );
  return found?.id ?? null;
}

/** Queues one payment; its key is both the idempotency key and the id of the mirrored income entry. */
async function queueServicePayment(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  target: PaymentTarget,
  payment: ServicePayment,
  currency: string,
  patientId?: string,
): Promise<string> {
  const { snapshot } = context;
  const key = deps.newId();
  const seat = "seatId" in target ? snapshot.attendees.find((s) => s.id === target.seatId) : undefined;
  const pack = "packId" in target ? snapshot.packs.find((p) => p.id === target.packId) : undefined;
  await queueServiceCall(deps, {
    fn: "register_service_payment",
    args: registerServicePaymentArgs(key, {
      attendeeId: "seatId" in target ? target.seatId : null,
      packId: "packId" in target ? target.packId : null,
      amount: payment.amount,
      categoryId: payment.categoryId ?? null,
      paidOn: payment.paidOn,
    }),
    mirrorFailure: "optimistic payment mirror failed (payment is queued):",
    async mirror() {
      const who = patientId ?? seat?.patientId ?? pack?.patientId;
      const patient = who ? snapshot.patients.find((p) => p.id === who) : undefined;
      const categoryId = payment.categoryId || defaultIncomeCategory(context);
      const now = new Date(deps.now());
      if (categoryId) {
        // Not pushed: it stands in for the entry the server records under the same key.
        await deps.db.insert(gymFinances).values({
          id: key,
          gymId: context.gymId,
          categoryId,
          amount: payment.amount,
          currency,
          description: null,
          clientId: patient?.profileId ?? null,
          recordedBy: context.viewer.userId,
          transactionDate: payment.paidOn,
          source: "services",
          createdAt: now,
          pendingSync: false,
        });
      }
      const paid = { financeId: key, paidAt: now, updatedAt: now };
      if ("seatId" in target) {
        if (seat) await deps.db.update(gymServiceAttendees).set(paid).where(eq(gymServiceAttendees.id, seat.id));
      } else {
        await deps.db.update(gymServicePacks).set(paid).where(eq(gymServicePacks.id, target.packId));
      }
    },
  });
  return key;
}

export async function sellPack(context: ServicesActionContext, deps: ServicesWriteDeps, sale: PackSale): Promise<string> {
  requireAdmin(context);
  throwFirstValidationError(validatePackSale(sale), PACK_SALE_FIELDS);
  if (sale.collect) {
    throwFirstValidationError(validateServicePayment({ amount: sale.price, paidOn: sale.collect.paidOn }), PAYMENT_FIELDS);
  }
  const { snapshot } = context;
  if (!snapshot.patients.some((p) => p.id === sale.patientId)) throw new ServiceError("PATIENT_NOT_FOUND");
  const service = sale.serviceId ? snapshot.services.find((s) => s.id === sale.serviceId) : undefined;
  if (sale.serviceId && !service) throw new ServiceError("SERVICE_NOT_FOUND");
  const currency = packSaleCurrency(snapshot, sale.serviceId);

  const packId = deps.newId();
  await queueServiceCall(deps, {
    fn: "sell_service_pack",
    args: sellServicePackArgs({
      packId,
      patientId: sale.patientId,
      // A pack for any service carries no service id.
      serviceId: sale.serviceId as string,
      sessionsTotal: sale.sessionsTotal,
      price: sale.price,
      expiresOn: sale.expiresOn,
    }),
    mirrorFailure: "optimistic pack mirror failed (sale is queued):",
    async mirror() {
      const now = new Date(deps.now());
      await deps.db.insert(gymServicePacks).values({
        id: packId,
        gymId: context.gymId,
        patientId: sale.patientId,
        serviceId: sale.serviceId,
        sessionsTotal: sale.sessionsTotal,
        sessionsUsed: 0,
        price: sale.price,
        currency,
        expiresOn: sale.expiresOn,
        financeId: null,
        paidAt: null,
        soldBy: context.viewer.userId,
        createdAt: now,
        updatedAt: now,
      });
    },
  });
  if (sale.collect) {
    await queueServicePayment(
      context,
      deps,
      { packId },
      { amount: sale.price, categoryId: sale.collect.categoryId, paidOn: sale.collect.paidOn },
      currency,
      sale.patientId,
    );
  }
  return packId;
}

export async function registerSessionPayment(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  seatId: string,
  payment: ServicePayment,
): Promise<void> {
  const { snapshot, viewer } = context;
  const seat = snapshot.attendees.find((s) => s.id === seatId);
  if (!seat) throw new ServiceError("ATTENDEE_NOT_FOUND");
  const appointment = snapshot.appointments.find((a) => a.id === seat.appointmentId);
  if (!appointment) throw new ServiceError("APPOINTMENT_NOT_FOUND");
  const allowed = canCollectServicePayment({
    role: viewer.role,
    userId: viewer.userId,
    appointmentPractitionerId: appointment.practitionerId,
    practitionersCanCollect: snapshot.practitionersCanCollect,
  });
  if (!allowed) throw new ServiceError("NOT_ALLOWED");
  if (!isSeatPayable({ attendee: seat, appointment })) {
    if (seat.financeId) throw new ServiceError("ALREADY_PAID");
    if (seat.packId) throw new ServiceError("COVERED_BY_PACK");
    throw new ServiceError("APPOINTMENT_NOT_SCHEDULED");
  }
  throwFirstValidationError(validateServicePayment(payment), PAYMENT_FIELDS);
  const checked = validatePaymentForRole({
    role: viewer.role,
    today: dateKeyInZone(deps.now(), snapshot.timezone),
    price: appointment.price,
    amount: payment.amount,
    categoryId: payment.categoryId,
    paidOn: payment.paidOn,
  });
  if (!checked.ok) throw new ServicePaymentRuleError(checked.errors.amount ? "amount" : "date");
  await queueServicePayment(
    context,
    deps,
    { seatId },
    { amount: checked.value.amount ?? payment.amount, categoryId: checked.value.categoryId, paidOn: checked.value.paidOn },
    appointment.currency,
  );
}

export async function registerPackPayment(
  context: ServicesActionContext,
  deps: ServicesWriteDeps,
  packId: string,
  payment: ServicePayment,
): Promise<void> {
  requireAdmin(context);
  const pack = context.snapshot.packs.find((p) => p.id === packId);
  if (!pack) throw new ServiceError("PACK_NOT_FOUND");
  if (pack.paidAt !== null || pack.financeId) throw new ServiceError("ALREADY_PAID");
  throwFirstValidationError(validateServicePayment(payment), PAYMENT_FIELDS);
  await queueServicePayment(context, deps, { packId }, payment, pack.currency);
}
