import { NativeBridgeUnavailableError } from "./invoke";

/** The page-side callback table the host installs before any page script runs. */
interface CallbackRegistry {
  register(callback: (message: unknown) => void): number;
  unregister(id: number): void;
}

function callbackRegistry(purpose: string): CallbackRegistry {
  const registry =
    typeof window === "undefined"
      ? undefined
      : (window as unknown as { __KORVANE_EVENTS__?: CallbackRegistry }).__KORVANE_EVENTS__;
  if (!registry) throw new NativeBridgeUnavailableError(purpose);
  return registry;
}

/** A host → page message stream for one command call; pass `id` in the call's arguments. */
export class Channel<T> {
  readonly id: number;
  private readonly registry: CallbackRegistry;
  private open = true;

  constructor(onMessage: (message: T) => void, purpose = "channel") {
    this.registry = callbackRegistry(purpose);
    this.id = this.registry.register((message) => {
      if (this.open) onMessage(message as T);
    });
  }

  close(): void {
    if (!this.open) return;
    this.open = false;
    this.registry.unregister(this.id);
  }
}
