import { invoke } from "./invoke";

/** Opens a mailto:, tel:, http:// or https:// address with the system handler. */
export async function openUrl(url: string): Promise<void> {
  await invoke<null>("plugin:opener|open_url", { url });
}
