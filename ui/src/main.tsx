// The order of these imports is the start-up order: each module sets itself up when evaluated.
import "./shell/startupReporting";
import "./auth/backendClient";
import "./sync/syncService";
import "./i18n";
import "./auth/gymStore";
import { authStore } from "./auth/authStore";
import "./shell/uiStore";
import { syncStore } from "./sync/syncStore";
import { bindErrorReportUser } from "./shell/errors/errorReporting";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { App } from "./shell/App";
import { ErrorBoundary } from "./shell/ErrorBoundary";
import { rootErrorHandlers } from "./shell/rootErrorHandlers";
import { SyncStatusProvider } from "./shell/syncStatus";
import { ActionToast, ToastProvider } from "./shell/toasts";
import { TranslatedClearLabel } from "./shell/TranslatedClearLabel";
import "./index.css";

bindErrorReportUser(authStore, (state) => state.user?.id);

createRoot(document.getElementById("root")!, rootErrorHandlers()).render(
  <StrictMode>
    <ErrorBoundary>
      <ToastProvider>
        <TranslatedClearLabel>
          <SyncStatusProvider store={syncStore}>
            <BrowserRouter>
              <App />
              <ActionToast />
            </BrowserRouter>
          </SyncStatusProvider>
        </TranslatedClearLabel>
      </ToastProvider>
    </ErrorBoundary>
  </StrictMode>,
);
