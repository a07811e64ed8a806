import { joinClassNames } from "./classNames";

export type SkeletonVariant = "text" | "card" | "table-row" | "avatar" | "button";

const SHAPES: Record<SkeletonVariant, string> = {
  text: "h-4 w-full rounded-sm",
  card: "h-32 w-full rounded-xl",
  "table-row": "h-12 w-full rounded-sm",
  avatar: "h-10 w-10 rounded-full",
  button: "h-9 w-24 rounded-lg",
};

export interface SkeletonProps {
  variant?: SkeletonVariant;
  count?: number;
  className?: string;
}

export function Skeleton({ variant = "text", count = 1, className }: SkeletonProps) {
  return (
    <>
      {Array.from({ length: Math.max(0, count) }, (_, index) => (
        <div
          key={index}
          aria-hidden="true"
          data-skeleton={variant}
          className={joinClassNames("animate-pulse bg-border", SHAPES[variant], className)}
        />
      ))}
    </>
  );
}
