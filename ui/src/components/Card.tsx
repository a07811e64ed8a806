import type { ReactNode } from "react";
import { joinClassNames } from "./classNames";

export interface CardProps {
  children?: ReactNode;
  header?: ReactNode;
  footer?: ReactNode;
  onClick?: () => void;
  className?: string;
}

function hasContent(node: ReactNode): boolean {
  return node !== undefined && node !== null && node !== false;
}

export function Card({ children, header, footer, onClick, className }: CardProps) {
  const withBody = hasContent(children);
  const withFooter = hasContent(footer);
  const sections = (
    <>
      {hasContent(header) && (
        <div className={joinClassNames("px-6 py-4", (withBody || withFooter) && "border-b border-border")} data-card-section="header">
          {header}
        </div>
      )}
      {withBody && (
        <div className="px-6 py-4" data-card-section="body">
          {children}
        </div>
      )}
      {withFooter && (
        <div className="border-t border-border px-6 py-4" data-card-section="footer">
          {footer}
        </div>
      )}
    </>
  );
  const frame = "block w-full rounded-[var(--radius-card,0.75rem)] border border-border bg-surface text-text";
  if (onClick) {
    return (
      <button
        type="button"
        onClick={onClick}
        className={joinClassNames(
          frame,
          "cursor-pointer text-left transition-colors hover:bg-surface-hover focus:outline-none focus-visible:ring-2 focus-visible:ring-primary/50",
          className,
        )}
      >
        {sections}
      </button>
    );
  }
  return <div className={joinClassNames(frame, className)}>{sections}</div>;
}
