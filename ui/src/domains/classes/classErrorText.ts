/** The text a class dialog or toast shows for a failure. */
import type { TFunction } from "i18next";
import { toUserMessage } from "../../errors/toUserMessage";
import { AttendanceNotAppliedError, ClassFormError } from "./classModel";

export function classErrorText(error: unknown, t: TFunction): string {
  if (error instanceof ClassFormError || error instanceof AttendanceNotAppliedError) return t(error.messageKey);
  return toUserMessage(error);
}
