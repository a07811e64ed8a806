// The order of these imports is the start-up order: each module sets itself up when evaluated.
import "./shell/startupReporting";
import "./backend/backendClient";
import "./sync/engine/syncService";
import "./i18n";
import "./session/gym/gymStore";
import "./domains/services/servicesStore";
import { authStore } from "./session/authStore";
import "./components/uiStore";
import { syncStore } from "./sync/status/syncStore";
import { bindErrorReportUser } from "./errors/errorReporting";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { App } from "./shell/App";
import { ErrorBoundary } from "./shell/ErrorBoundary";
import { rootErrorHandlers } from "./shell/rootErrorHandlers";
import { SyncStatusProvider } from "./components/syncStatus";
import { ActionToast, ToastProvider } from "./components/toasts";
import { TranslatedClearLabel } from "./components/TranslatedClearLabel";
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
