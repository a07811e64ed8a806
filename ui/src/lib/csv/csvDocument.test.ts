import { describe, expect, it } from "vitest";
import { csvCell, toCsvDocument } from "./csvDocument";

describe("csvCell", () => {
  it.each([
    ["plain text", "Protein bar", "Protein bar"],
    ["a comma", "Rent, March", '"Rent, March"'],
    ["inner double quotes", 'The "Pro" plan', '"The ""Pro"" plan"'],
    ["a line feed", "line one\nline two", '"line one\nline two"'],
    ["a CR LF", "a\r\nb", '"a\r\nb"'],
    ["a semicolon only", "a;b", "a;b"],
    ["a leading equals sign", "=1+2", "'=1+2"],
    ["a leading minus sign", "-5 kg", "'-5 kg"],
    ["a leading at sign", "@SUM(A1)", "'@SUM(A1)"],
    ["a leading plus with words", "+1 extra", "'+1 extra"],
    ["a leading tab", "\tcmd", "'\tcmd"],
    ["a phone number", "+54 (11) 4444-5555", "+54 (11) 4444-5555"],
    ["a phone number with dots", "+39 06.1234.5678", "+39 06.1234.5678"],
    ["a formula that also needs quotes", '=HYPERLINK("x","y")', `"'=HYPERLINK(""x"",""y"")"`],
    ["a leading line feed (quoted, no apostrophe)", "\nnote", '"\nnote"'],
    ["a leading CR (apostrophe and quotes)", "\rnote", `"'\rnote"`],
    ["an equals sign later in the text", "a=b", "a=b"],
    ["empty text", "", ""],
  ])("text with %s", (_case, value, expected) => {
    expect(csvCell(value)).toBe(expected);
  });

  it.each([
    [1250.5, "1250.5"],
    [100, "100"],
    [0.1, "0.1"],
    [12.5, "12.5"],
    [0.0000001, "0.0000001"],
    [1e21, "1000000000000000000000"],
    // A number is not text: a negative amount stays a number for the spreadsheet.
    [-20, "-20"],
    [Number.NaN, ""],
    [Number.POSITIVE_INFINITY, ""],
    [null, ""],
    [undefined, ""],
  ])("value %s", (value, expected) => {
    expect(csvCell(value)).toBe(expected);
  });
});

describe("toCsvDocument", () => {
  it("starts with the byte-order mark and ends every record, the last included, with CR LF", () => {
    expect(toCsvDocument(["Date", "Amount"], [["2026-01-15", 12.5], ["2026-01-16", null]])).toBe(
      "\uFEFFDate,Amount\r\n2026-01-15,12.5\r\n2026-01-16,\r\n",
    );
  });

  it("writes only the mark and the header record when there are no rows", () => {
    expect(toCsvDocument(["Date", "Amount"], [])).toBe("\uFEFFDate,Amount\r\n");
  });

  it("passes header cells through the same rules", () => {
    expect(toCsvDocument(["=Total", "Name, full"], [])).toBe("\uFEFF'=Total,\"Name, full\"\r\n");
  });

  it("keeps a quoted line break inside its record", () => {
    const text = toCsvDocument(["Description"], [["two\nlines"], ["next"]]);
    expect(text).toBe('\uFEFFDescription\r\n"two\nlines"\r\nnext\r\n');
  });
});
