import { invoke } from "./invoke";

/** Opens an external link with the system handler (the shell's own address rule applies). */
export async function shellOpen(path: string): Promise<void> {
  await invoke<null>("plugin:shell|open", { path });
}
