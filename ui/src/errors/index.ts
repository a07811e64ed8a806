export { toUserMessage, MAX_USER_MESSAGE_LENGTH, TECHNICAL_MESSAGE_PATTERN } from "./toUserMessage";
export { authRefusalKey, errorKeyFromMessage, type AuthRefusalKey, type ErrorMessageKey } from "./errorKeys";
export { ProviderSignInError } from "./providerSignInError";
export { registerUserMessages, isKnownUserMessage } from "./userMessages";
export {
  initErrorReporting,
  errorReportOptions,
  bindErrorReportUser,
  reportRenderError,
  errorReportEndpoint,
  ERROR_REPORT_RELEASE,
} from "./errorReporting";
export { redactSensitiveText, scrubEvent, scrubBreadcrumb, deepScrub, REDACTED } from "./redaction";
