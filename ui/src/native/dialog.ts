import { invoke } from "./invoke";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** The chosen path, or null when the user cancelled. */
export async function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return (await invoke<string | null>("plugin:dialog|save", { options: { ...options } })) ?? null;
}
