// Whether the device is online, as the sync engine reads it from the web view.
import type { ConnectivitySource, ConnectivityState } from "../syncEngineTypes";

function currentState(): ConnectivityState {
  const online = typeof navigator !== "undefined" && typeof navigator.onLine === "boolean" ? navigator.onLine : true;
  return { isConnected: online, isInternetReachable: null };
}

/** The engine's connectivity source, fed by the web view's online and offline events. */
export const browserConnectivity: ConnectivitySource = {
  fetch: async () => currentState(),
  subscribe(callback) {
    if (typeof window === "undefined") return () => {};
    const onChange = () => callback(currentState());
    window.addEventListener("online", onChange);
    window.addEventListener("offline", onChange);
    return () => {
      window.removeEventListener("online", onChange);
      window.removeEventListener("offline", onChange);
    };
  },
};
