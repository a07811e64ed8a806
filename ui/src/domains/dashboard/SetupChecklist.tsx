/** The first-run checklist card: four setup steps with progress, each open step leading to where it is done. */
import { Check, ChevronRight, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Card } from "../../components";
import type { SetupChecklistProgress, SetupChecklistStepKey } from "./setupChecklistSteps";

export interface SetupChecklistProps {
  progress: SetupChecklistProgress;
  onOpenStep(key: SetupChecklistStepKey): void;
  onDismiss(): void;
}

export function SetupChecklist({ progress, onOpenStep, onDismiss }: SetupChecklistProps) {
  const { t } = useTranslation();
  const dismissLabel = t("dashboard.setup.dismiss");
  const header = (
    <div className="flex items-start justify-between gap-4">
      <div>
        <h2 className="text-lg font-semibold text-text">{t("dashboard.setup.title")}</h2>
        <p className="text-sm text-text-secondary">
          {t("dashboard.setup.progress", { done: progress.completedCount, total: progress.steps.length })}
        </p>
      </div>
      <button
        type="button"
        aria-label={dismissLabel}
        title={dismissLabel}
        onClick={onDismiss}
        className="rounded-lg p-1 text-text-muted hover:bg-surface-hover hover:text-text focus:outline-none focus-visible:ring-2 focus-visible:ring-primary/50"
      >
        <X className="h-4 w-4" aria-hidden="true" />
      </button>
    </div>
  );
  return (
    <Card header={header}>
      <ul className="flex flex-col gap-1" data-setup-checklist="">
        {progress.steps.map((step) => (
          <li key={step.key}>
            <button
              type="button"
              data-step={step.key}
              disabled={step.done}
              onClick={() => onOpenStep(step.key)}
              className="flex w-full items-center gap-3 rounded-lg px-3 py-2 text-left text-sm enabled:hover:bg-surface-hover disabled:cursor-default focus:outline-none focus-visible:ring-2 focus-visible:ring-primary/50"
            >
              <span
                aria-hidden="true"
                className={
                  step.done
                    ? "flex h-5 w-5 items-center justify-center rounded-full bg-primary text-on-primary"
                    : "h-5 w-5 rounded-full border-2 border-border"
                }
              >
                {step.done && <Check className="h-3 w-3" />}
              </span>
              <span className="flex-1">
                <span className={step.done ? "text-text-muted line-through" : "text-text"}>
                  {t(`dashboard.setup.steps.${step.key}`)}
                </span>
                {step.optional && <span className="text-text-muted">{` · ${t("dashboard.setup.optional")}`}</span>}
              </span>
              {!step.done && <ChevronRight className="h-4 w-4 text-text-muted" aria-hidden="true" />}
            </button>
          </li>
        ))}
      </ul>
    </Card>
  );
}
