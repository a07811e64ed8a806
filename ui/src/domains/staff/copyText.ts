/** Puts text on the system clipboard through the web view, which hands it to the desktop's clipboard. */

export class ClipboardUnavailableError extends Error {
  constructor(options?: { cause?: unknown }) {
    super("clipboard unavailable", options);
    this.name = "ClipboardUnavailableError";
  }
}

// The older copy command also reaches the system clipboard, where the async API is switched off.
function copyWithCommand(text: string): boolean {
  if (typeof document === "undefined" || typeof document.execCommand !== "function") return false;
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.appendChild(area);
  try {
    area.focus();
    area.select();
    return document.execCommand("copy");
  } catch {
    return false;
  } finally {
    area.remove();
  }
}

export async function copyText(text: string): Promise<void> {
  const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
  let failure: unknown;
  if (clipboard?.writeText) {
    try {
      await clipboard.writeText(text);
      return;
    } catch (error) {
      failure = error;
    }
  }
  if (!copyWithCommand(text)) throw new ClipboardUnavailableError({ cause: failure });
}
