/** Build-time settings of the backend. */

const DEFAULT_BACKEND_URL = "http://127.0.0.1:54321";

function setting(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

export const backendUrl: string = setting(import.meta.env.VITE_BACKEND_URL) || DEFAULT_BACKEND_URL;

export const backendAnonKey: string = setting(import.meta.env.VITE_BACKEND_ANON_KEY);
