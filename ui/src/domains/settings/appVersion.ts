/** The application's version: the one the error-reporting release carries. */
import { ERROR_REPORT_RELEASE } from "../../errors";

export const APP_VERSION: string = ERROR_REPORT_RELEASE.slice(ERROR_REPORT_RELEASE.lastIndexOf("@") + 1);
