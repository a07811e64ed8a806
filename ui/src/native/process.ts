import { invoke } from "./invoke";

/** Ends this process and starts the program again (after an update). */
export async function relaunch(): Promise<void> {
  await invoke<null>("plugin:process|restart");
}

export async function exit(code = 0): Promise<void> {
  await invoke<null>("plugin:process|exit", { code });
}
