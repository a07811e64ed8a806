/** The first start-up step: stamp the release and configure error reporting before any UI exists. */
import { ERROR_REPORT_RELEASE, initErrorReporting } from "../errors/errorReporting";

// Where the error-reporting client looks for the release of events it sends.
(globalThis as { SENTRY_RELEASE?: { id: string } }).SENTRY_RELEASE = { id: ERROR_REPORT_RELEASE };

initErrorReporting();
