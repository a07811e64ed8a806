import { formatCurrency } from "../../lib/format";
import { localeTag } from "../../i18n";
import { isRenderableNotificationType, type RenderedNotification } from "./types";

export type Translate = (key: string, options?: Record<string, unknown>) => string;

const KNOWN_ROLES = new Set(["admin", "trainer", "nutritionist", "practitioner"]);
const LANGUAGES_WITH_CASE_RULES = new Set(["en", "es", "it"]);

type Fields = Record<string, string>;

function normaliseFields(data: unknown): Fields {
  if (typeof data !== "object" || data === null || Array.isArray(data)) return {};
  const fields: Fields = {};
  for (const [key, value] of Object.entries(data as Record<string, unknown>)) {
    if (typeof value === "string" || typeof value === "number" || typeof value === "boolean") {
      fields[key] = String(value);
    }
  }
  return fields;
}

function trimmedOr(value: string | undefined, fallback: string): string {
  const trimmed = value?.trim() ?? "";
  return trimmed === "" ? fallback : trimmed;
}

function lowerCase(text: string, language: string): string {
  return LANGUAGES_WITH_CASE_RULES.has(language) ? text.toLocaleLowerCase(language) : text.toLowerCase();
}

function roleLabel(role: string | undefined, t: Translate, language: string): string {
  if (role === undefined) return "";
  return KNOWN_ROLES.has(role) ? lowerCase(t(`roles.${role}`), language) : role;
}

function formatWhen(startsAt: string | undefined, language: string): string | null {
  if (startsAt === undefined) return null;
  const instant = new Date(startsAt);
  if (Number.isNaN(instant.getTime())) return null;
  try {
    return new Intl.DateTimeFormat(localeTag(language), { weekday: "short", hour: "numeric", minute: "2-digit" }).format(instant);
  } catch {
    return null;
  }
}

function amount(value: string | undefined): number | null {
  if (value === undefined || value.trim() === "") return null;
  const parsed = Number(value);
  return Number.isFinite(parsed) ? parsed : null;
}

function money(value: string | undefined, currency: string, language: string): string | null {
  const parsed = amount(value);
  return parsed === null ? null : formatCurrency(parsed, currency, localeTag(language));
}

/** Title and body in the given language; null for a type the program does not know. */
export function renderNotification(type: string, data: unknown, t: Translate, language: string): RenderedNotification | null {
  if (!isRenderableNotificationType(type)) return null;
  const f = normaliseFields(data);
  const gym = trimmedOr(f.gymName, t("notifications.gymFallback"));
  const title = t(`notifications.${type}.title`);
  const body = (variant: "body" | "bodyFallback", values: Record<string, unknown>) =>
    t(`notifications.${type}.${variant}`, { gym, ...values });

  switch (type) {
    case "membership_request":
      return { title, body: body("body", { memberName: f.memberName ?? "" }) };
    case "staff_invite_accepted":
      return { title, body: body("body", { staffName: f.staffName ?? "", role: roleLabel(f.role, t, language) }) };
    case "class_capacity_full": {
      const when = formatWhen(f.startsAt, language);
      const className = f.className ?? "";
      return { title, body: when === null ? body("bodyFallback", { className }) : body("body", { className, when }) };
    }
    case "service_booked":
    case "service_cancelled": {
      const names = {
        patientName: trimmedOr(f.patientName, t("notifications.patientFallback")),
        serviceName: trimmedOr(f.serviceName, t("notifications.serviceFallback")),
      };
      const when = formatWhen(f.startsAt, language);
      return { title, body: when === null ? body("bodyFallback", names) : body("body", { ...names, when }) };
    }
    case "finance_weekly_summary": {
      const currency = f.currency ?? "";
      const income = money(f.income, currency, language);
      const expense = money(f.expense, currency, language);
      return { title, body: income !== null && expense !== null ? body("body", { income, expense }) : body("bodyFallback", {}) };
    }
  }
}
