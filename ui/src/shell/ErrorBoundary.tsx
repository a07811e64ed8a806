import { Component, type ReactNode } from "react";
import { Button } from "../components";
import { i18n } from "../i18n";

export interface ErrorBoundaryProps {
  children: ReactNode;
  reload?: () => void;
}

interface ErrorBoundaryState {
  failed: boolean;
}

/**
 * Catches a rendering error, a screen module that failed to load included, so the window shows
 * what happened and a way back instead of staying blank. The root's caught-error handler
 * reports what this catches.
 */
export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = { failed: false };

  static getDerivedStateFromError(): ErrorBoundaryState {
    return { failed: true };
  }

  componentDidCatch(error: unknown): void {
    console.error("[gym-desktop] rendering failed:", error);
  }

  private reload = () => {
    (this.props.reload ?? (() => window.location.reload()))();
  };

  render() {
    if (!this.state.failed) return this.props.children;
    // Outside the React tree of translations: this may be the very tree that failed.
    const t = i18n.t.bind(i18n);
    return (
      <div role="alert" className="flex min-h-screen items-center justify-center bg-surface p-6">
        <div className="w-full max-w-md rounded-lg border border-border bg-surface-hover p-6 text-center">
          <h1 className="mb-2 text-lg font-semibold text-text">{t("errors.somethingWentWrong")}</h1>
          <p className="mb-4 text-sm text-text-secondary">{t("errors.generic")}</p>
          <Button onClick={this.reload}>{t("navigation.reload")}</Button>
        </div>
      </div>
    );
  }
}
