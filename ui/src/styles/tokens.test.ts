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

/** WCAG relative luminance of a #rgb or #rrggbb colour. */
function luminance(hex: string): number {
  const digits = hex.replace("#", "");
  const full = digits.length === 3 ? [...digits].map((c) => c + c).join("") : digits;
  const [r, g, b] = [0, 2, 4].map((at) => {
    const v = parseInt(full.slice(at, at + 2), 16) / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrast(a: string, b: string): number {
  const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (high + 0.05) / (low + 0.05);
}

/** `fg` laid over `bg` at `alpha`, as "bg-primary/10" paints it. */
function over(fg: string, bg: string, alpha: number): string {
  const channel = (hex: string, at: number) => {
    const digits = hex.replace("#", "");
    const full = digits.length === 3 ? [...digits].map((c) => c + c).join("") : digits;
    return parseInt(full.slice(at, at + 2), 16);
  };
  return `#${[0, 2, 4].map((at) => Math.round(channel(fg, at) * alpha + channel(bg, at) * (1 - alpha)).toString(16).padStart(2, "0")).join("")}`;
}

describe("readable in both themes", () => {
  const themes = [["light", light], ["dark", dark]] as const;
  const texts = ["--color-text", "--color-text-secondary", "--color-text-muted", "--color-primary-fg", "--color-danger-fg"];
  const grounds = ["--color-background", "--color-surface", "--color-surface-hover"];

  it.each(themes.flatMap(([theme, tokens]) => texts.flatMap((text) => grounds.map((ground) => [theme, text, ground, tokens] as const))))(
    "%s: %s on %s reaches 4.5:1",
    (_theme, text, ground, tokens) => {
      expect(contrast(tokens.get(text)!, tokens.get(ground)!)).toBeGreaterThanOrEqual(4.5);
    },
  );

  it.each(themes)("%s: avatar initials reach 4.5:1 on their tinted circle", (_theme, tokens) => {
    const avatar = readFileSync(join(__dirname, "../components/UserAvatar.tsx"), "utf8");
    const initials = /var\(--color-accent-on-subtle,var\((--color-[a-z-]+)\)\)/.exec(avatar)?.[1];
    expect(initials).toBeDefined();
    const circle = over(tokens.get("--color-primary")!, tokens.get("--color-surface")!, 0.1);
    expect(contrast(tokens.get(initials!)!, circle)).toBeGreaterThanOrEqual(4.5);
  });

  it.each(themes)("%s: success text reaches 4.5:1 on its subtle ground", (_theme, tokens) => {
    expect(contrast(tokens.get("--color-success-on-subtle")!, tokens.get("--color-success-subtle")!)).toBeGreaterThanOrEqual(4.5);
  });
});

/** The colours a button variant paints, read from its classes in Button.tsx: fill token and alpha, label token. */
function buttonPaint(variant: string): { fill: string; alpha: number; label: string; disabledAlpha: number } {
  const source = readFileSync(join(__dirname, "../components/Button.tsx"), "utf8");
  const classes = new RegExp(`^\\s*${variant}:\\s*"([^"]+)"`, "m").exec(source)?.[1];
  const disabled = /disabled:opacity-(\d+)/.exec(source)?.[1];
  if (!classes || !disabled) throw new Error(`no classes for the ${variant} button`);
  const fill = /(?:^|\s)bg-([a-z-]+)(?:\/(\d+))?(?=\s|$)/.exec(classes);
  const label = /(?:^|\s)text-([a-z-]+)(?=\s|$)/.exec(classes);
  if (!fill || !label) throw new Error(`the ${variant} button names no fill or no label colour`);
  return { fill: `--color-${fill[1]}`, alpha: fill[2] ? Number(fill[2]) / 100 : 1, label: `--color-${label[1]}`, disabledAlpha: Number(disabled) / 100 };
}

describe("secondary buttons, enabled and disabled, in both themes", () => {
  const themes = [["light", light], ["dark", dark]] as const;

  function painted(tokens: Map<string, string>, faded: number) {
    const paint = buttonPaint("secondary");
    const surface = tokens.get("--color-surface")!;
    const fill = over(tokens.get(paint.fill)!, surface, paint.alpha * faded);
    // The label fades with the whole button, over its own (faded) fill.
    const label = over(tokens.get(paint.label)!, fill, faded);
    return { fill, label };
  }

  it.each(themes)("%s: an enabled button's label reads strongly on its fill, a disabled one's at half of that or less", (_theme, tokens) => {
    const { disabledAlpha } = buttonPaint("secondary");
    const enabled = contrast(painted(tokens, 1).label, painted(tokens, 1).fill);
    const disabled = contrast(painted(tokens, disabledAlpha).label, painted(tokens, disabledAlpha).fill);
    expect(enabled).toBeGreaterThanOrEqual(7);
    expect(disabled).toBeLessThanOrEqual(enabled / 2);
  });

  // The de-emphasised text grey is the interface's colour for inactive things: a fill in it reads as greyed out.
  it.each(themes)("%s: an enabled button's fill stands apart from the muted text grey", (_theme, tokens) => {
    const { fill } = painted(tokens, 1);
    for (const grey of ["--color-text-secondary", "--color-text-muted"]) expect(contrast(fill, tokens.get(grey)!)).toBeGreaterThanOrEqual(3);
  });
});
