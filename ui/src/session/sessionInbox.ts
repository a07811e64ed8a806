/** The inbox the session resets and wipes; the inbox sits above the session and registers itself here. */
export interface SessionInbox {
  resetInbox(): void;
  wipeInbox(): Promise<void>;
}

let registered: SessionInbox | null = null;

export function registerSessionInbox(inbox: SessionInbox): void {
  registered = inbox;
}

export const sessionInbox: SessionInbox = {
  resetInbox: () => registered?.resetInbox(),
  wipeInbox: async () => {
    await registered?.wipeInbox();
  },
};
