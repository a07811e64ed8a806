import type { LucideIcon } from "lucide-react";
import { Button } from "./Button";
import { joinClassNames } from "./classNames";

export interface EmptyStateAction {
  label: string;
  onClick: () => void;
}

export interface EmptyStateProps {
  icon: LucideIcon;
  title: string;
  description?: string;
  action?: EmptyStateAction;
  secondaryAction?: EmptyStateAction;
  className?: string;
}

export function EmptyState({ icon: Icon, title, description, action, secondaryAction, className }: EmptyStateProps) {
  return (
    <div
      className={joinClassNames(
        "flex flex-col items-center gap-4 rounded-xl border-2 border-dashed border-border px-8 py-12 text-center",
        className,
      )}
    >
      <Icon className="h-12 w-12 text-text-muted" aria-hidden="true" />
      <h3 className="text-lg font-semibold text-text">{title}</h3>
      {description && <p className="text-sm text-text-secondary">{description}</p>}
      {(action || secondaryAction) && (
        <div className="flex flex-wrap justify-center gap-2">
          {action && (
            <Button size="sm" variant="primary" onClick={action.onClick}>
              {action.label}
            </Button>
          )}
          {secondaryAction && (
            <Button size="sm" variant="outline" onClick={secondaryAction.onClick}>
              {secondaryAction.label}
            </Button>
          )}
        </div>
      )}
    </div>
  );
}
