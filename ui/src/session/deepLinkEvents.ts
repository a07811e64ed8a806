import { NativeBridgeUnavailableError, invoke } from "../native/invoke";

export const DEEP_LINK_EVENT = "deep-link://new-url";

interface HostEvents {
  register(callback: (message: { event: string; id: number; payload: unknown }) => void): number;
  unregister(handler: number): void;
}

function hostEvents(): HostEvents {
  const events = typeof window === "undefined" ? undefined : (window as unknown as { __KORVANE_EVENTS__?: HostEvents }).__KORVANE_EVENTS__;
  if (!events) throw new NativeBridgeUnavailableError(`listen ${DEEP_LINK_EVENT}`);
  return events;
}

export type Unlisten = () => Promise<void>;

/** Calls back with each payload of "deep-link://new-url" (a list of URL texts) until the unlisten. */
export async function listenDeepLinks(onPayload: (payload: unknown) => void): Promise<Unlisten> {
  const events = hostEvents();
  const handler = events.register((message) => onPayload(message.payload));
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", { event: DEEP_LINK_EVENT, handler });
  } catch (error) {
    events.unregister(handler);
    throw error;
  }
  return async () => {
    events.unregister(handler);
    await invoke("plugin:event|unlisten", { event: DEEP_LINK_EVENT, eventId });
  };
}
