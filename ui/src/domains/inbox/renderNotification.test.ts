import { describe, expect, it } from "vitest";
import { createI18n, translationTables } from "../../i18n";
import { notificationPref } from "./prefs";
import { renderNotification } from "./renderNotification";
import { isRenderableNotificationType, notificationTarget } from "./types";

// Role labels belong to another family; a stand-in keeps these cases independent of it.
const STAND_IN_ROLES: Record<string, Record<string, string>> = {
  en: { admin: "Admin", trainer: "Trainer", nutritionist: "Nutritionist", practitioner: "Practitioner" },
  es: { admin: "Administrador", trainer: "Entrenador", nutritionist: "Nutricionista", practitioner: "Profesional" },
  it: { admin: "Amministratore", trainer: "Allenatore", nutritionist: "Nutrizionista", practitioner: "Professionista" },
};

function translator(language: "en" | "es" | "it") {
  const tables = Object.fromEntries(
    Object.entries(translationTables).map(([code, table]) => [code, { roles: STAND_IN_ROLES[code], ...table }]),
  );
  const i18n = createI18n(language, { tables });
  return { t: (key: string, options?: Record<string, unknown>) => i18n.t(key, options) as string, language };
}

const en = translator("en");

describe("renderNotification", () => {
  it.each([
    ["membership_request", { gymName: " Iron Den ", memberName: "Ana" }, "New membership request", "Ana wants to join Iron Den"],
    ["membership_request", { gymName: "   " }, "New membership request", " wants to join your gym"],
    ["class_capacity_full", { className: "Spin", startsAt: "not a date" }, "Class is full", "Spin at your gym is full"],
    ["service_booked", { serviceName: " ", startsAt: "" }, "New booking", "A patient booked a session at your gym"],
    ["service_cancelled", { patientName: "Luis", serviceName: "Physio" }, "Booking cancelled", "Luis cancelled Physio at your gym"],
    ["finance_weekly_summary", { income: 1200, expense: " ", currency: "USD" }, "Weekly finance summary", "Your weekly summary for your gym is ready"],
    ["finance_weekly_summary", { income: "12a", expense: 3, currency: "USD" }, "Weekly finance summary", "Your weekly summary for your gym is ready"],
    ["finance_weekly_summary", { income: 1200, expense: 3, currency: "" }, "Weekly finance summary", "Your weekly summary for your gym is ready"],
    ["finance_weekly_summary", { gymName: "Den", income: 1200, expense: "3.5", currency: "USD" }, "Weekly finance summary", "Den: $1,200 in, $3.50 out this week"],
    ["staff_invite_accepted", { staffName: "Eva", role: "coach" }, "Staff invite accepted", "Eva joined your gym as coach"],
    ["staff_invite_accepted", { staffName: { first: "Eva" }, role: 7 }, "Staff invite accepted", " joined your gym as 7"],
    ["membership_request", ["not", "an", "object"], "New membership request", " wants to join your gym"],
  ])("%s %j", (type, data, title, body) => {
    expect(renderNotification(type, data, en.t, en.language)).toEqual({ title, body });
  });

  it("formats the start time in the UI locale and the device zone", () => {
    const startsAt = "2026-03-02T18:05:00Z";
    const when = new Intl.DateTimeFormat("en-US", { weekday: "short", hour: "numeric", minute: "2-digit" }).format(new Date(startsAt));
    expect(renderNotification("class_capacity_full", { className: "Spin", gymName: "Den", startsAt }, en.t, "en")?.body).toBe(
      `Spin at Den is full · ${when}`,
    );
  });

  it("shows a known role as its label in lower case, in the UI language", () => {
    const es = translator("es");
    expect(renderNotification("staff_invite_accepted", { staffName: "Eva", gymName: "Den", role: "practitioner" }, es.t, "es")?.body).toBe(
      "Eva se unió a Den como profesional",
    );
    const it_ = translator("it");
    expect(renderNotification("staff_invite_accepted", { staffName: "Eva", gymName: "Den", role: "admin" }, it_.t, "it")?.body).toBe(
      "Eva è entrato in Den come amministratore",
    );
  });

  it("renders nothing and leads nowhere for an unknown type", () => {
    expect(renderNotification("chat_message", {}, en.t, "en")).toBeNull();
    expect(notificationTarget("chat_message")).toBeNull();
    expect(isRenderableNotificationType("chat_message")).toBe(false);
    expect(notificationTarget("membership_request")).toEqual({ path: "/clients", clientStatus: "pending" });
    expect(notificationTarget("service_cancelled")).toEqual({ path: "/agenda" });
  });
});

describe("notificationPref", () => {
  it.each([
    [undefined, "email_marketing", false],
    [{}, "patient_logged_meal", false],
    [{ email_marketing: true }, "email_marketing", true],
    [{ push_messages: false }, "push_messages", false],
    [{ service_booked: null as unknown as boolean }, "service_booked", true],
    [null, "membership_request", true],
  ])("%j %s → %s", (prefs, key, expected) => {
    expect(notificationPref(prefs, key)).toBe(expected);
  });
});
