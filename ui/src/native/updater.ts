import { Channel } from "./channel";
import { invoke } from "./invoke";

/** A newer release the host found; pass it back to `downloadAndInstall`. */
export interface UpdateHandle {
  rid: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/** Null when no newer release is available. */
export async function checkForUpdate(): Promise<UpdateHandle | null> {
  return (await invoke<UpdateHandle | null>("plugin:updater|check")) ?? null;
}

/** Completes once the package is downloaded, verified and installed. */
export async function downloadAndInstall(
  update: UpdateHandle,
  onEvent: (event: DownloadEvent) => void,
): Promise<void> {
  const channel = new Channel<DownloadEvent>(onEvent, "plugin:updater|download_and_install");
  try {
    await invoke<null>("plugin:updater|download_and_install", { rid: update.rid, onEvent: channel.id });
  } finally {
    channel.close();
  }
}
