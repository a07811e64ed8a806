/** Staff changes this user may not make, with the text each refusal shows. */

export type StaffChangeRefusal = "notAllowed" | "protectedMember";

export class StaffChangeRefusedError extends Error {
  readonly reason: StaffChangeRefusal;
  readonly messageKey: string;

  constructor(reason: StaffChangeRefusal) {
    super(`staff.errors.${reason}`);
    this.name = "StaffChangeRefusedError";
    this.reason = reason;
    this.messageKey = `staff.errors.${reason}`;
  }
}

export class MembershipNotFoundError extends Error {
  constructor() {
    super("Membership not found");
    this.name = "MembershipNotFoundError";
  }
}
