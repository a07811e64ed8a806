import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

// Vitest does not load stylesheets, so the file is read as text.
const css = readFileSync(join(__dirname, "tokens.css"), "utf8");

function block(selector: RegExp): string {
  const match = selector.exec(css);
  if (!match) throw new Error(`no block for ${selector}`);
  const start = css.indexOf("{", match.index) + 1;
  let depth = 1;
  let end = start;
  while (depth > 0 && end < css.length) {
    if (css[end] === "{") depth += 1;
    if (css[end] === "}") depth -= 1;
    end += 1;
  }
  return css.slice(start, end - 1);
}

function colourTokens(text: string): Map<string, string> {
  const tokens = new Map<string, string>();
  for (const [, name, value] of text.matchAll(/(--color-[a-z-]+)\s*:\s*([^;]+);/g)) tokens.set(name, value.trim());
  return tokens;
}

const light = colourTokens(block(/@theme static/));
const dark = colourTokens(block(/^\s*\.dark\s*\{/m));

describe("design tokens", () => {
  it("gives every light colour token a dark value, and nothing the light theme lacks", () => {
    const themed = [...light.keys()].filter((name) => name !== "--color-black");
    expect([...dark.keys()].sort()).toEqual(themed.sort());
  });

  it.each([
    ["--color-primary", "#ef9d10", "#f4b13f"],
    ["--color-background", "#f9fafb", "#0b1120"],
    ["--color-surface", "#fff", "#111827"],
    ["--color-text", "#111827", "#f9fafb"],
    ["--color-danger-fg", "#be3834", "#ee8179"],
  ])("%s is %s light and %s dark", (name, lightValue, darkValue) => {
    expect(light.get(name)).toBe(lightValue);
    expect(dark.get(name)).toBe(darkValue);
  });

  it("leaves the optional tokens to their fallbacks", () => {
    for (const name of ["--color-accent-on-subtle", "--radius-button", "--radius-input", "--radius-card", "--radius-badge", "--font-weight-button"]) {
      expect(css.includes(`${name}:`)).toBe(false);
    }
  });

  it("declares the colour schemes so native controls follow the theme", () => {
    expect(block(/^\s*:root\s*\{/m)).toMatch(/color-scheme:\s*light;/);
    expect(block(/^\s*\.dark\s*\{/m)).toMatch(/color-scheme:\s*dark;/);
    expect(css).toMatch(/input\[type="date"\][^{]*\{\s*color-scheme:\s*light dark;/);
  });
});
