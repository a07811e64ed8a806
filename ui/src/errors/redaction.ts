import type { Breadcrumb, ErrorEvent } from "@sentry/browser";

export const REDACTED = "[redacted]";

const JWT = /\beyJ[\w-]{5,}\.[\w-]{5,}\.[\w-]{5,}/g;
const BACKEND_API_KEY = /\b(?:sb_publishable_|sb_secret_)[\w-]{8,}/g;
const HTTP_CREDENTIALS = /\b(?:bearer|basic)\s+[A-Za-z0-9_.~+/=-]{6,}/gi;
const EMAIL = /[\w.+-]+@[\w-]+(?:\.[\w-]+)+/g;
// Grouped digits ("+54 9 11 5555-1234", "(011) 4567-8901", "333 123 4567") or "+" and a run of digits;
// a bare run of digits is left alone, since ids, instants and amounts look the same.
const PHONE =
  /(?<![\w+.\-/:])(?:\+\d{8,15}|(?:\+\d{1,3}[\s.-]?)?(?:\(\d{1,4}\)[\s.-]?)?\d{1,5}(?:[\s.-]\d{1,5}){1,5})(?![\w\-/:]|\.\d)/g;
// A database error's detail lists the whole refused row, people's names and notes among its values, over several lines.
const FAILING_ROW = /(Failing row contains )\([\s\S]*\)/g;
// A key conflict names its columns and values: `Key (full_name)=(Ana López) already exists.`
const KEY_VALUES_WITH_REASON = /(\bKey \(([^)]*)\)=\()([\s\S]*?)(\)\s+(?:already exists|is not present|is still referenced|conflicts with))/gi;
const KEY_VALUES = /(\bKey \(([^)]*)\)=\()([^)]*)(\))/gi;
// A field written into a text: `memberName: "Ana"`, `"full_name":"Ana López"`, `name=Ana López`, `client_name: 'Ana'`.
// An unquoted value runs up to the next field, a separator or the end, across lines.
const FIELD_VALUE =
  /((["']?)\b([A-Za-z][\w-]*)\2\s*[:=]\s*)(\[redacted\]|"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|[^\s"',;&)}\]][^,;&)}\]]*?(?=\s+["']?[A-Za-z][\w-]*["']?\s*[:=]|\s*[,;&)}\]]|\s*$))/g;
const ISO_DATE = /^\d{4}-\d{2}-\d{2}$/;
const MIN_PHONE_DIGITS = 8;
const MAX_PHONE_DIGITS = 15;

function redactPhones(text: string): string {
  return text.replace(PHONE, (match) => {
    const digits = match.replace(/\D/g, "").length;
    if (digits < MIN_PHONE_DIGITS || digits > MAX_PHONE_DIGITS || ISO_DATE.test(match)) return match;
    return REDACTED;
  });
}

/**
 * Replaces JSON Web Tokens, backend keys, HTTP credentials, e-mail addresses, the values of a
 * refused database row or of a conflicting key on people's columns, the whole values of people's
 * and free-text fields written into a text, and phone numbers.
 */
function redactKeyValues(_match: string, prefix: string, columns: string, values: string, suffix: string): string {
  const personal = columns.split(",").some((column) => isPersonalField(column.trim().replace(/^"|"$/g, "")));
  return personal ? `${prefix}${REDACTED}${suffix}` : `${prefix}${values}${suffix}`;
}

function redactFieldValue(match: string, prefix: string, _quote: string, key: string): string {
  return isPersonalField(key) ? `${prefix}${REDACTED}` : match;
}

export function redactSensitiveText(text: string): string {
  const redacted = text
    .replace(JWT, REDACTED)
    .replace(BACKEND_API_KEY, REDACTED)
    .replace(HTTP_CREDENTIALS, REDACTED)
    .replace(EMAIL, REDACTED)
    .replace(FAILING_ROW, `$1(${REDACTED})`)
    .replace(KEY_VALUES_WITH_REASON, redactKeyValues)
    .replace(KEY_VALUES, redactKeyValues)
    .replace(FIELD_VALUE, redactFieldValue);
  return redactPhones(redacted);
}

// Fields that hold people's data or credentials, compared without case, "_" or "-" (full_name, fullName).
const PERSONAL_FIELDS = new Set([
  "name",
  "fullname",
  "membername",
  "patientname",
  "clientname",
  "practitionername",
  "instructorname",
  "staffname",
  "trainername",
  "ownername",
  "recordername",
  "invitedname",
  "firstname",
  "lastname",
  "displayname",
  "username",
  "phone",
  "phonenumber",
  "mobile",
  "email",
  "notes",
  "note",
  "body",
  "description",
  "reason",
  "comment",
  "comments",
  "address",
  "password",
  "token",
  "accesstoken",
  "refreshtoken",
  "providertoken",
  "apikey",
  "anonkey",
  "authorization",
  "cookie",
  "secret",
]);

export function isPersonalField(key: string): boolean {
  return PERSONAL_FIELDS.has(key.toLowerCase().replace(/[_-]/g, ""));
}

const MAX_SCRUB_DEPTH = 6;

function scrubValue(value: unknown, depth: number, visited: WeakSet<object>): unknown {
  if (typeof value === "string") return redactSensitiveText(value);
  if (value === null || typeof value !== "object") return value;
  if (depth >= MAX_SCRUB_DEPTH || visited.has(value)) return REDACTED;
  visited.add(value);
  if (Array.isArray(value)) return value.map((item) => scrubValue(item, depth + 1, visited));
  if (value instanceof Error) {
    // An error's name and message are not enumerable; keep them, redacted, instead of an empty object.
    return { name: value.name, message: redactSensitiveText(value.message) };
  }
  const out: Record<string, unknown> = {};
  for (const [key, inner] of Object.entries(value)) {
    out[key] = isPersonalField(key) && inner !== undefined && inner !== null ? REDACTED : scrubValue(inner, depth + 1, visited);
  }
  return out;
}

/** Redacts every text, drops people's fields, and cuts deep or repeated structures. */
export function deepScrub<T>(value: T): T {
  if (value === undefined) return value;
  return scrubValue(value, 0, new WeakSet()) as T;
}

export function stripQueryAndFragment(url: string): string {
  const cut = url.search(/[?#]/);
  return cut === -1 ? url : url.slice(0, cut);
}

const HTTP_CATEGORIES = new Set(["fetch", "xhr", "http"]);
const BODY_FIELDS = ["body", "request_body", "response_body", "requestBody", "responseBody"];

export function scrubBreadcrumb(breadcrumb: Breadcrumb): Breadcrumb {
  const out: Breadcrumb = { ...breadcrumb };
  if (typeof out.message === "string") out.message = redactSensitiveText(out.message);
  if (out.data !== undefined && out.data !== null) {
    const data = deepScrub(out.data) as Record<string, unknown>;
    const isHttp = (out.category !== undefined && HTTP_CATEGORIES.has(out.category)) || out.type === "http";
    if (isHttp) {
      for (const field of BODY_FIELDS) delete data[field];
      if (typeof data.url === "string") data.url = stripQueryAndFragment(data.url);
    }
    out.data = data;
  }
  return out;
}

export function scrubEvent(event: ErrorEvent): ErrorEvent {
  const out: ErrorEvent = { ...event };
  if (typeof out.message === "string") out.message = redactSensitiveText(out.message);
  if (out.user) out.user = out.user.id !== undefined ? { id: out.user.id } : {};
  if (out.request) {
    const { url, method } = out.request;
    out.request = {};
    if (typeof url === "string") out.request.url = stripQueryAndFragment(redactSensitiveText(url));
    if (method !== undefined) out.request.method = method;
  }
  if (out.exception?.values) {
    out.exception = {
      ...out.exception,
      values: out.exception.values.map((value) =>
        typeof value.value === "string" ? { ...value, value: redactSensitiveText(value.value) } : value,
      ),
    };
  }
  if (out.extra !== undefined) out.extra = deepScrub(out.extra);
  if (out.contexts !== undefined) out.contexts = deepScrub(out.contexts);
  if (out.breadcrumbs) out.breadcrumbs = out.breadcrumbs.map(scrubBreadcrumb);
  return out;
}
