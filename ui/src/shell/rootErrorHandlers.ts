import type { RootOptions } from "react-dom/client";
import { reportRenderError } from "../errors/errorReporting";

type Report = (error: unknown, componentStack?: string | null) => void;

/** Every rendering error that reaches the root, caught by a boundary or not, is reported as unhandled. */
export function rootErrorHandlers(report: Report = reportRenderError): Pick<RootOptions, "onUncaughtError" | "onCaughtError" | "onRecoverableError"> {
  const handle = (error: unknown, info: { componentStack?: string }) => {
    try {
      report(error, info.componentStack);
    } catch (reportError) {
      console.error("[gym-desktop] could not report a rendering error:", reportError);
    }
  };
  return { onUncaughtError: handle, onCaughtError: handle, onRecoverableError: handle };
}
