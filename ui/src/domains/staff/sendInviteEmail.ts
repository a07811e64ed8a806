/** Asks the backend to e-mail an invitation; anything but a confirmed send leaves the link to share by hand. */
import type { BackendClient } from "../../backend/backendClient";
import type { InviteDelivery } from "./gymInvite";
import type { InviteLocale } from "./inviteLinks";

export interface SendInviteDeps {
  backend: Pick<BackendClient, "functions">;
  locale(): InviteLocale;
}

export async function sendInviteEmail(deps: SendInviteDeps, inviteId: string): Promise<InviteDelivery> {
  const locale = deps.locale();
  try {
    const { data, error } = await deps.backend.functions.invoke("send-gym-invite", { body: { inviteId, locale } });
    if (error) {
      console.error("[inviteStore] send-gym-invite failed:", error);
      return "not-sent";
    }
    const delivery = typeof data === "object" && data !== null ? (data as { delivery?: unknown }).delivery : undefined;
    return delivery === "resend" ? "sent" : "not-sent";
  } catch (error) {
    console.error("[inviteStore] send-gym-invite threw:", error);
    return "not-sent";
  }
}
