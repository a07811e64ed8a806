import { describe, expect, it } from "vitest";
import type { Breadcrumb, ErrorEvent } from "@sentry/browser";
import { deepScrub, redactSensitiveText, REDACTED, scrubBreadcrumb, scrubEvent } from "./redaction";

const JWT = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U";

describe("redactSensitiveText", () => {
  it.each([
    ["a JSON Web Token", `token=${JWT} end`, `token=${REDACTED} end`],
    ["a publishable key", "key sb_publishable_AbC123xyz_-9 used", `key ${REDACTED} used`],
    ["a secret key", "sb_secret_0123456789abcdef", REDACTED],
    ["a bearer header in any case", "authorization: bEaReR abc.def-123/+=", `authorization: ${REDACTED}`],
    ["a basic header", "Basic dXNlcjpwYXNz", REDACTED],
    ["an e-mail address", "sent to ana.maria+gym@mail.example.com.ar today", `sent to ${REDACTED} today`],
    ["an international phone number", "call +54 9 11 5555-1234 now", `call ${REDACTED} now`],
    ["a local phone number with an area code", "tel (011) 4567-8901", `tel ${REDACTED}`],
    ["a phone number in groups", "whatsapp 333 123 4567", `whatsapp ${REDACTED}`],
    ["an international number without separators", "sms to +5491155551234.", `sms to ${REDACTED}.`],
    ["a message with a token and an address", `user a@b.co has ${JWT}`, `user ${REDACTED} has ${REDACTED}`],
    [
      "the values of a refused row",
      'null value in column "gym_id" violates not-null constraint. Failing row contains (7f1c, null, María López, knee (left), 2026-03-01).',
      `null value in column "gym_id" violates not-null constraint. Failing row contains (${REDACTED}).`,
    ],
    ["a member name in a log line", 'payment failed {"memberName":"Ana López","amount":30}', `payment failed {"memberName":${REDACTED},"amount":30}`],
    ["a patient name with a colon", "patientName: 'Luca Bianchi' missing", `patientName: ${REDACTED} missing`],
    ["a full name as a query value", "GET /profiles?full_name=Ana&select=id", `GET /profiles?full_name=${REDACTED}&select=id`],
    ["a name field of any case", 'Name = "Mario Rossi"', `Name = ${REDACTED}`],
    [
      "a refused row over several lines",
      "new row violates check constraint. Failing row contains (7f1c, g1, Ana López, note line one\nline two, 2026-03-01).",
      `new row violates check constraint. Failing row contains (${REDACTED}).`,
    ],
    ["a name with a surname after an equals sign", "name=Ana López", `name=${REDACTED}`],
    ["a member name of three words after a colon", "memberName: Ana María Pérez", `memberName: ${REDACTED}`],
    ["a whole name before the next field", "name=Ana López amount=30", `name=${REDACTED} amount=30`],
    ["a conflicting key on a person's column", "Key (full_name)=(Ana López) already exists.", `Key (full_name)=(${REDACTED}) already exists.`],
    [
      "a conflicting key with a bracket in its value",
      'Key (gym_id, full_name)=(g1, Ana (junior)) is not present in table "profiles".',
      `Key (gym_id, full_name)=(${REDACTED}) is not present in table "profiles".`,
    ],
    ["a client name in single quotes", "client_name: 'Ana López'", `client_name: ${REDACTED}`],
    ["a quoted note over two lines", 'notes: "first line\nsecond line" saved', `notes: ${REDACTED} saved`],
    ["an unquoted note over two lines", "note: first line\nsecond line", `note: ${REDACTED}`],
    ["a quote inside a quoted name", 'patientName: "Ana \\"la Flaca\\" Gómez", id: 4', `patientName: ${REDACTED}, id: 4`],
    ["a practitioner name in JSON", '{"practitioner_name":"Luca Bianchi","id":"p1"}', `{"practitioner_name":${REDACTED},"id":"p1"}`],
  ])("removes %s", (_name, input, expected) => {
    expect(redactSensitiveText(input)).toBe(expected);
  });

  it.each([
    ["a calendar day", "due on 2024-03-01"],
    ["a UUID", "row 550e8400-e29b-41d4-a716-446655440000 failed"],
    ["an instant in milliseconds", "at 1734336000000"],
    ["an amount", "paid 1.500,50 ARS"],
    ["a short word after Bearer", "Bearer abc"],
    ["a clock time", "starts 09:30"],
    ["words that only end in name", "username and surname: fields"],
    ["a conflicting key on other columns", "Key (gym_id, join_code)=(g1, ABC123) already exists."],
    ["other fields and an address", "status=active; url: https://x.io/a at 09:30"],
  ])("keeps %s", (_name, input) => {
    expect(redactSensitiveText(input)).toBe(input);
  });
});

describe("deepScrub", () => {
  it("replaces the object at depth 6 and keeps what is above it", () => {
    const extras = { l1: { l2: { l3: { l4: { l5: { l6: { l7: "deep" } }, kept: "yes" } } } } };
    const scrubbed = deepScrub(extras) as typeof extras;
    const level5 = scrubbed.l1.l2.l3.l4.l5 as unknown as Record<string, unknown>;
    expect(level5.l6).toBe(REDACTED);
    expect(scrubbed.l1.l2.l3.l4.kept).toBe("yes");
  });

  it("does not hang on cycles and redacts second references", () => {
    const shared = { a: 1 };
    const node: Record<string, unknown> = { first: shared, second: shared };
    node.self = node;
    const scrubbed = deepScrub(node) as Record<string, unknown>;
    expect(scrubbed.first).toEqual({ a: 1 });
    expect(scrubbed.second).toBe(REDACTED);
    expect(scrubbed.self).toBe(REDACTED);
  });

  it("drops people's data by field and redacts texts elsewhere", () => {
    const logged = {
      arguments: [
        "[gym-sync] push failed for",
        { id: "p1", full_name: "María López", phone: "+39 333 123 4567", notes: "knee surgery in May", gym_id: "g1" },
        { fullName: "Ana", email: "ana@x.io", body: "private note text", status: "active" },
        { memberName: "Luca", patientName: "Sara", name: "Mario", amount: 30 },
        "contact ana@x.io",
      ],
    };
    expect(deepScrub(logged)).toEqual({
      arguments: [
        "[gym-sync] push failed for",
        { id: "p1", full_name: REDACTED, phone: REDACTED, notes: REDACTED, gym_id: "g1" },
        { fullName: REDACTED, email: REDACTED, body: REDACTED, status: "active" },
        { memberName: REDACTED, patientName: REDACTED, name: REDACTED, amount: 30 },
        `contact ${REDACTED}`,
      ],
    });
  });

  it("keeps an error's name and redacted message instead of an empty object", () => {
    const error = new TypeError("no profile for a@b.co");
    expect(deepScrub({ error })).toEqual({ error: { name: "TypeError", message: `no profile for ${REDACTED}` } });
  });

  it("leaves numbers, booleans, none and absent values as they are", () => {
    expect(deepScrub({ n: 3, b: false, z: null, u: undefined })).toEqual({ n: 3, b: false, z: null, u: undefined });
    expect(deepScrub(undefined)).toBeUndefined();
  });
});

describe("scrubBreadcrumb", () => {
  it("drops bodies and the query and fragment of a fetch breadcrumb", () => {
    const crumb: Breadcrumb = {
      category: "fetch",
      data: {
        url: "https://api.example.com/rest/v1/gym_members?select=*&email=eq.a@b.co#frag",
        method: "GET",
        status_code: 200,
        body: "{}",
        request_body: "x",
        response_body: "y",
        requestBody: "x",
        responseBody: "y",
      },
    };
    const scrubbed = scrubBreadcrumb(crumb);
    expect(scrubbed.data).toEqual({ url: "https://api.example.com/rest/v1/gym_members", method: "GET", status_code: 200 });
    expect(crumb.data?.body).toBe("{}");
  });

  it("treats a breadcrumb of type http like a network one", () => {
    const scrubbed = scrubBreadcrumb({ type: "http", category: "other", data: { url: "https://x.io/a?token=1", responseBody: "z" } });
    expect(scrubbed.data).toEqual({ url: "https://x.io/a" });
  });

  it("redacts the message and the logged arguments of a console breadcrumb", () => {
    const scrubbed = scrubBreadcrumb({
      category: "console",
      message: "[auth] signed in as a@b.co with Bearer abcdef123456",
      data: { logger: "console", arguments: [{ phone: "11 5555 1234", url: "https://x.io/?q=1" }] },
    });
    expect(scrubbed.message).toBe(`[auth] signed in as ${REDACTED} with ${REDACTED}`);
    // Only network breadcrumbs lose their query strings.
    expect(scrubbed.data).toEqual({ logger: "console", arguments: [{ phone: REDACTED, url: "https://x.io/?q=1" }] });
  });
});

describe("scrubEvent", () => {
  it("keeps only what may leave the device", () => {
    const event = {
      type: undefined,
      message: `failed for a@b.co with ${JWT}`,
      user: { id: "u-1", email: "a@b.co", ip_address: "1.2.3.4", username: "ana" },
      request: {
        url: "app://localhost/clients?search=ana@b.co#x",
        method: "GET",
        headers: { Authorization: "Bearer abcdefgh" },
        cookies: { s: "1" },
        query_string: "search=ana",
      },
      exception: { values: [{ type: "Error", value: "duplicate key (email)=(a@b.co)", stacktrace: { frames: [{ filename: "app.js" }] } }] },
      extra: { row: { full_name: "Ana", amount: 5 } },
      contexts: { state: { token: "abc", gym: "g1" } },
      breadcrumbs: [{ category: "fetch", data: { url: "https://x.io/a?b=1", body: "secret" } }],
    } as unknown as ErrorEvent;
    const scrubbed = scrubEvent(event);
    expect(scrubbed.message).toBe(`failed for ${REDACTED} with ${REDACTED}`);
    expect(scrubbed.user).toEqual({ id: "u-1" });
    expect(scrubbed.request).toEqual({ url: "app://localhost/clients", method: "GET" });
    expect(scrubbed.exception?.values?.[0]).toEqual({
      type: "Error",
      value: `duplicate key (email)=(${REDACTED})`,
      stacktrace: { frames: [{ filename: "app.js" }] },
    });
    expect(scrubbed.extra).toEqual({ row: { full_name: REDACTED, amount: 5 } });
    expect(scrubbed.contexts).toEqual({ state: { token: REDACTED, gym: "g1" } });
    expect(scrubbed.breadcrumbs).toEqual([{ category: "fetch", data: { url: "https://x.io/a" } }]);
    expect((event.user as { email?: string }).email).toBe("a@b.co");
  });

  it("gives a user without an id an empty user", () => {
    expect(scrubEvent({ type: undefined, user: { email: "a@b.co" } } as ErrorEvent).user).toEqual({});
  });
});
