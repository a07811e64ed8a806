/** Opens the members list on one payment status, as a notification about members asks. */
import { clientStore } from "./memberStore";
import { isPaymentStatus } from "./paymentState";

export function filterMembersByStatus(status: string): void {
  if (isPaymentStatus(status)) clientStore.getState().setFilter({ status, search: "" });
}
