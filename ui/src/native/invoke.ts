/** A command the host ran and refused; `message` is the host's own error text. */
export class NativeCommandError extends Error {
  readonly command: string;

  constructor(command: string, message: string) {
    super(message);
    this.name = "NativeCommandError";
    this.command = command;
  }
}

/** The page runs outside the desktop host, so no command can reach native code. */
export class NativeBridgeUnavailableError extends Error {
  constructor(command: string) {
    super(`native bridge unavailable: cannot run "${command}" outside the desktop host`);
    this.name = "NativeBridgeUnavailableError";
  }
}

export interface InvokeTransport {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
}

interface ScriptMessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, ScriptMessageHandler | undefined> };
  }
}

function reasonText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

function hostHandler(): ScriptMessageHandler | undefined {
  if (typeof window === "undefined") return undefined;
  return window.webkit?.messageHandlers?.korvane;
}

/**
 * The host's "with reply" script-message handler: the reply settles the promise.
 * The host answers with the result's JSON text, because WebKit's own object transfer
 * loses key order, and rows must keep their column order.
 */
export const webkitTransport: InvokeTransport = {
  async invoke(command, args) {
    const handler = hostHandler();
    if (!handler) throw new NativeBridgeUnavailableError(command);
    let reply: unknown;
    try {
      reply = await handler.postMessage({ command, args });
    } catch (reason) {
      throw new NativeCommandError(command, reasonText(reason));
    }
    if (typeof reply !== "string") {
      throw new NativeCommandError(command, `${command}: the host answered without a JSON result`);
    }
    try {
      return JSON.parse(reply) as unknown;
    } catch {
      throw new NativeCommandError(command, `${command}: the host answered with malformed JSON`);
    }
  },
};

let transport: InvokeTransport = webkitTransport;

/** Replaces the route to the host (tests speak to a native driver process instead). */
export function setInvokeTransport(next: InvokeTransport): void {
  transport = next;
}

export function resetInvokeTransport(): void {
  transport = webkitTransport;
}

export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await transport.invoke(command, args)) as T;
  } catch (reason) {
    if (reason instanceof Error) throw reason;
    throw new NativeCommandError(command, reasonText(reason));
  }
}
