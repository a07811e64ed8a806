import { afterEach, describe, expect, it } from "vitest";
import { csvFileName, localDateStamp } from "./csvFileName";

describe("csvFileName", () => {
  it.each([
    ["Gimnasio Peña finances 2026-01", "gimnasio-pena-finances-2026-01-2026-01-15.csv"],
    ["Palestra Città members", "palestra-citta-members-2026-01-15.csv"],
    ["  --Iron & Steel!!  ", "iron-steel-2026-01-15.csv"],
    ["ＧＹＭ ①", "gym-1-2026-01-15.csv"],
    ["Спортзал", "export-2026-01-15.csv"],
    ["健身房", "export-2026-01-15.csv"],
    ["", "export-2026-01-15.csv"],
  ])("%j gives %s", (base, expected) => {
    expect(csvFileName(base, "2026-01-15")).toBe(expected);
  });
});

describe("localDateStamp", () => {
  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
  });

  it("gives the device-local day, zero-padded", () => {
    expect(localDateStamp(new Date(2026, 0, 5, 23, 59))).toBe("2026-01-05");
  });

  it("is the local day, not the UTC day, late in the evening west of UTC", () => {
    process.env.TZ = "America/Argentina/Buenos_Aires";
    expect(localDateStamp(new Date("2026-03-01T01:30:00Z"))).toBe("2026-02-28");
  });
});
