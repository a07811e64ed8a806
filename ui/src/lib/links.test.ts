import { afterEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../native/invoke", async (importActual) => ({
  ...(await importActual<typeof import("../native/invoke")>()),
  invoke: (...args: unknown[]) => invoke(...args),
}));

const { NativeCommandError } = await import("../native/invoke");
const { openExternal, setExternalLinkFailureNotifier, websiteUrl, websiteOrigin } = await import("./links");

afterEach(() => {
  invoke.mockReset();
  vi.restoreAllMocks();
});

describe("openExternal", () => {
  it("asks the host to open the URL with the system handler", async () => {
    invoke.mockResolvedValue(null);
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await openExternal("https://example.com/terms");
    expect(invoke).toHaveBeenCalledWith("plugin:shell|open", { path: "https://example.com/terms" });
    expect(open).not.toHaveBeenCalled();
  });

  it.each([
    ["the command is refused", () => invoke.mockRejectedValue(new Error("refused"))],
    ["the binding throws", () => invoke.mockImplementation(() => { throw new Error("no bridge"); })],
  ])("opens a new window of the web view when %s", async (_name, arrange) => {
    arrange();
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await expect(openExternal("https://example.com")).resolves.toBeUndefined();
    expect(open).toHaveBeenCalledWith("https://example.com", "_blank", "noopener,noreferrer");
  });

  it("tells the user when the host refuses the address, instead of a window the web view never opens", async () => {
    const refusal = new NativeCommandError("plugin:shell|open", "plugin:shell|open: cannot open https://example.com: no handler");
    invoke.mockRejectedValue(refusal);
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    const notified = vi.fn();
    const unregister = setExternalLinkFailureNotifier(notified);
    try {
      await expect(openExternal("https://example.com")).resolves.toBeUndefined();
    } finally {
      unregister();
    }
    expect(notified).toHaveBeenCalledWith("https://example.com", refusal);
    expect(open).not.toHaveBeenCalled();
  });
});

describe("websiteUrl", () => {
  it.each([
    ["privacy", "es-AR", "https://site.test", "https://site.test/privacy"],
    ["terms", "en", "https://site.test/", "https://site.test/en/terms"],
    ["terms", " IT_it ", "https://site.test", "https://site.test/it/terms"],
    ["privacy", "pt", "https://site.test", "https://site.test/en/privacy"],
    ["privacy", "en", "https://site.test//", "https://site.test/en/privacy"],
    ["privacy", "es", "  https://site.test  ", "https://site.test/privacy"],
  ])("%s in %j on %j", (page, language, origin, expected) => {
    expect(websiteUrl(page, language, origin)).toBe(expected);
  });

  it("uses the configured origin when none is given", () => {
    expect(websiteUrl("terms", "it")).toBe(`${websiteOrigin.replace(/\/+$/, "")}/it/terms`);
    expect(websiteUrl("terms", "it", "  ")).toBe(`${websiteOrigin.replace(/\/+$/, "")}/it/terms`);
  });
});
