import * as Sentry from "@sentry/browser";
import type { BrowserOptions } from "@sentry/browser";
import { scrubBreadcrumb, scrubEvent } from "./redaction";

export const ERROR_REPORT_RELEASE = "gym-desktop@0.1.3";
export const ERROR_REPORT_ENVIRONMENT = "production";
export const ERROR_REPORT_APP_TAG = "gym";
const TRACES_SAMPLE_RATE = 0.1;

/** The build's reporting endpoint; empty switches reporting off. */
export const errorReportEndpoint: string = (import.meta.env.VITE_ERROR_REPORT_DSN ?? "").trim();

export function errorReportOptions(endpoint: string, environment: string, release: string, appTag?: string): BrowserOptions {
  const dsn = endpoint.trim();
  const tags: Record<string, string> = { platform: "desktop" };
  if (appTag) tags.app = appTag;
  return {
    ...(dsn ? { dsn } : {}),
    enabled: dsn !== "",
    environment,
    release,
    initialScope: { tags },
    // Nothing about the person is collected by the client itself; the user is bound by id only.
    dataCollection: {
      userInfo: false,
      cookies: false,
      httpHeaders: false,
      httpBodies: [],
      urlQueryParams: false,
      databaseQueryData: false,
    },
    tracesSampleRate: TRACES_SAMPLE_RATE,
    integrations: [Sentry.browserTracingIntegration()],
    beforeSend: (event) => scrubEvent(event),
    beforeBreadcrumb: (breadcrumb) => scrubBreadcrumb(breadcrumb),
  };
}

export interface ErrorReportClient {
  init(options: BrowserOptions): unknown;
  setUser(user: { id: string } | null): void;
}

export function initErrorReporting(client: ErrorReportClient = Sentry, endpoint: string = errorReportEndpoint): void {
  client.init(errorReportOptions(endpoint, ERROR_REPORT_ENVIRONMENT, ERROR_REPORT_RELEASE, ERROR_REPORT_APP_TAG));
}

interface SubscribableStore<S> {
  getState(): S;
  subscribe(listener: (state: S) => void): () => void;
}

/** Keeps the report user equal to the selected id; cleared at once, then follows sign-in and sign-out. */
export function bindErrorReportUser<S>(
  store: SubscribableStore<S>,
  selectUserId: (state: S) => string | number | null | undefined,
  client: Pick<ErrorReportClient, "setUser"> = Sentry,
): () => void {
  let last: string | null | undefined = undefined;
  const apply = (state: S) => {
    const selected = selectUserId(state);
    const id = selected === null || selected === undefined || selected === "" ? null : String(selected);
    if (id === last) return;
    last = id;
    client.setUser(id === null ? null : { id });
  };
  apply(store.getState());
  return store.subscribe(apply);
}

/** Hands a rendering error that reached the root to the reporting client as unhandled. */
export function reportRenderError(error: unknown, componentStack?: string | null): void {
  Sentry.captureException(error, {
    mechanism: { type: "react.render", handled: false },
    ...(componentStack ? { captureContext: { contexts: { react: { componentStack } } } } : {}),
  });
}
