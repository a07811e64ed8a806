import { AlertCircle, Download, RefreshCw, Sparkles } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Button, Modal } from "../components";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { relaunch } from "../native/process";
import { checkForUpdate, downloadAndInstall, type DownloadEvent, type UpdateHandle } from "../native/updater";
import { ReleaseNotesList } from "./ReleaseNotesList";
import { applyDownloadEvent, downloadPercent, type UpdaterPhase } from "./updaterProgress";

export interface UpdaterCommands {
  check(): Promise<UpdateHandle | null>;
  downloadAndInstall(update: UpdateHandle, onEvent: (event: DownloadEvent) => void): Promise<void>;
  restart(): Promise<void>;
}

export const hostUpdater: UpdaterCommands = { check: checkForUpdate, downloadAndInstall, restart: relaunch };

const UNKNOWN_TOTAL_FILL = 40;

/** Offers a newer release once per mount of the layout, then downloads, installs and restarts. */
export function UpdaterModal({ commands = hostUpdater }: { commands?: UpdaterCommands }) {
  const { t } = useAppTranslation();
  const [update, setUpdate] = useState<UpdateHandle | null>(null);
  const [phase, setPhase] = useState<UpdaterPhase>({ kind: "idle" });
  const [open, setOpen] = useState(false);
  const commandsRef = useRef(commands);

  useEffect(() => {
    let mounted = true;
    commandsRef.current
      .check()
      .then((found) => {
        if (!mounted || !found) return;
        setUpdate(found);
        setPhase({ kind: "available" });
        setOpen(true);
      })
      .catch((error: unknown) => console.warn("[updater] check failed (treating as no update):", error));
    return () => {
      mounted = false;
    };
  }, []);

  const busy = phase.kind === "downloading" || phase.kind === "installing";

  async function restart() {
    try {
      await commandsRef.current.restart();
    } catch (error) {
      console.error("[updater] restart after install failed:", error);
      setPhase({ kind: "restartNeeded" });
    }
  }

  async function install() {
    if (!update || busy) return;
    setPhase({ kind: "downloading", downloaded: 0, total: null });
    try {
      await commandsRef.current.downloadAndInstall(update, (event) => setPhase((current) => applyDownloadEvent(current, event)));
    } catch (error) {
      console.error("[updater] install failed:", error);
      setPhase({ kind: "error" });
      return;
    }
    await restart();
  }

  const close = () => {
    if (!busy) setOpen(false);
  };

  if (!update) return null;

  const percent = phase.kind === "downloading" ? downloadPercent(phase.downloaded, phase.total) : null;
  const hasNotes = update.body.trim() !== "";

  let footer;
  if (phase.kind === "error") {
    footer = (
      <>
        <Button variant="outline" onClick={close}>{t("updater.later")}</Button>
        <Button icon={<RefreshCw className="h-4 w-4" aria-hidden="true" />} onClick={() => void install()}>
          {t("updater.retry")}
        </Button>
      </>
    );
  } else if (phase.kind === "restartNeeded") {
    footer = (
      <>
        <Button variant="outline" onClick={close}>{t("updater.later")}</Button>
        <Button icon={<RefreshCw className="h-4 w-4" aria-hidden="true" />} onClick={() => void restart()}>
          {t("updater.restartNow")}
        </Button>
      </>
    );
  } else {
    footer = (
      <>
        <Button variant="outline" onClick={close} disabled={busy}>{t("updater.later")}</Button>
        <Button icon={<Download className="h-4 w-4" aria-hidden="true" />} loading={busy} onClick={() => void install()}>
          {t("updater.installAndRestart")}
        </Button>
      </>
    );
  }

  return (
    <Modal isOpen={open} onClose={close} title={t("updater.title")} size="md" footer={<div className="flex justify-end gap-2">{footer}</div>}>
      <div className="space-y-4">
        <div className="flex items-center gap-3">
          <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-primary/10 text-primary-fg">
            <Sparkles className="h-5 w-5" aria-hidden="true" />
          </div>
          <div>
            <p className="font-medium text-text">{t("updater.available", { version: update.version })}</p>
            <p className="text-sm text-text-secondary">{t("updater.currentVersion", { version: update.currentVersion })}</p>
          </div>
        </div>
        {hasNotes && (
          <div>
            <h3 className="mb-2 text-sm font-semibold text-text">{t("updater.whatsNew")}</h3>
            <ReleaseNotesList body={update.body} />
          </div>
        )}
        {phase.kind === "downloading" && (
          <div className="space-y-1.5">
            <div
              className="h-2 w-full overflow-hidden rounded-full bg-surface-hover"
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={percent ?? undefined}
            >
              <div className="h-full bg-primary transition-all" style={{ width: `${percent ?? UNKNOWN_TOTAL_FILL}%` }} />
            </div>
            <p className="text-sm text-text-secondary">
              {percent === null ? t("updater.downloading") : t("updater.downloadingPercent", { percent })}
            </p>
          </div>
        )}
        {phase.kind === "installing" && (
          <p className="flex items-center gap-2 text-sm text-text-secondary">
            <RefreshCw className="h-4 w-4 animate-spin" aria-hidden="true" />
            {t("updater.installing")}
          </p>
        )}
        {phase.kind === "error" && (
          <div role="alert" className="flex items-center gap-2 rounded-lg border border-danger/40 bg-danger/10 p-3 text-sm text-danger-fg">
            <AlertCircle className="h-4 w-4 shrink-0" aria-hidden="true" />
            {t("updater.installFailed")}
          </div>
        )}
        {phase.kind === "restartNeeded" && (
          <div role="status" className="flex items-center gap-2 rounded-lg border border-warning/40 bg-warning/10 p-3 text-sm text-text">
            <AlertCircle className="h-4 w-4 shrink-0" aria-hidden="true" />
            {t("updater.restartNeeded")}
          </div>
        )}
      </div>
    </Modal>
  );
}
