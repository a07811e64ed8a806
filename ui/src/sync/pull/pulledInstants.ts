// Server instants to the mirror's whole seconds.

/** ISO 8601 text (or epoch milliseconds) to whole Unix seconds; anything unreadable to null. */
export function toUnixSeconds(value: unknown): number | null {
  if (value === null || value === undefined || value === "") return null;
  const ms =
    typeof value === "number" ? value : value instanceof Date ? value.getTime() : parseInstant(String(value));
  return Number.isFinite(ms) ? Math.floor(ms / 1000) : null;
}

function digitsAt(text: string, from: number, count: number): number {
  let value = 0;
  for (let i = from; i < from + count; i++) {
    const digit = text.charCodeAt(i) - 48;
    if (digit < 0 || digit > 9) return NaN;
    value = value * 10 + digit;
  }
  return value;
}

/**
 * Epoch milliseconds of the server's instants ("2026-03-01T09:00:00.123456+00:00"), read by hand:
 * a page holds thousands and the engine's general date parser is the slowest part of a row. Any
 * other form goes to that parser, so the answer is always the one it would give.
 */
export function parseInstant(text: string): number {
  const length = text.length;
  if (length < 20 || text[4] !== "-" || text[7] !== "-" || (text[10] !== "T" && text[10] !== " ") || text[13] !== ":" || text[16] !== ":") {
    return Date.parse(text);
  }
  const year = digitsAt(text, 0, 4);
  const month = digitsAt(text, 5, 2);
  const day = digitsAt(text, 8, 2);
  const hour = digitsAt(text, 11, 2);
  const minute = digitsAt(text, 14, 2);
  const second = digitsAt(text, 17, 2);
  if (!(year >= 100 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 && second <= 59)) {
    return Date.parse(text);
  }
  let at = 19;
  let millis = 0;
  if (text[at] === ".") {
    let digits = 0;
    for (at += 1; at < length; at++) {
      const digit = text.charCodeAt(at) - 48;
      if (digit < 0 || digit > 9) break;
      if (digits < 3) millis = millis * 10 + digit;
      digits += 1;
    }
    if (digits === 0) return Date.parse(text);
    for (let d = digits; d < 3; d++) millis *= 10;
  }
  let offsetMinutes = 0;
  if (text[at] === "Z" && at + 1 === length) {
    offsetMinutes = 0;
  } else if ((text[at] === "+" || text[at] === "-") && at + 6 === length && text[at + 3] === ":") {
    const hours = digitsAt(text, at + 1, 2);
    const minutes = digitsAt(text, at + 4, 2);
    if (!(hours <= 23 && minutes <= 59)) return Date.parse(text);
    offsetMinutes = (text[at] === "+" ? 1 : -1) * (hours * 60 + minutes);
  } else {
    return Date.parse(text);
  }
  return Date.UTC(year, month - 1, day, hour, minute, second, millis) - offsetMinutes * 60_000;
}
