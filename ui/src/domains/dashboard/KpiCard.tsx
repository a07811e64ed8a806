/** One key figure of the dashboard: label, value and icon, linking to the screen that owns it. */
import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { Link } from "react-router";
import { Skeleton } from "../../components";

export interface KpiCardProps {
  label: string;
  value: ReactNode;
  icon: LucideIcon;
  loading: boolean;
  to?: string;
  /** Runs before the link opens, such as setting the list filter the target reads. */
  onNavigate?: () => void;
}

export function KpiCard({ label, value, icon: Icon, loading, to, onNavigate }: KpiCardProps) {
  const body = (
    <>
      <div className="flex items-center justify-between gap-2">
        <span className="text-sm text-text-secondary">{label}</span>
        <Icon className="h-5 w-5 text-text-muted" aria-hidden="true" />
      </div>
      <div className="mt-2 text-2xl font-semibold text-text" data-kpi-value="">
        {loading ? <Skeleton variant="text" className="h-7 w-16" /> : value}
      </div>
    </>
  );
  const frame = "block rounded-[var(--radius-card,0.75rem)] border border-border bg-surface px-5 py-4";
  if (!to) return <div className={frame}>{body}</div>;
  return (
    <Link
      to={to}
      onClick={onNavigate}
      className={`${frame} transition-colors hover:bg-surface-hover focus:outline-none focus-visible:ring-2 focus-visible:ring-primary/50`}
    >
      {body}
    </Link>
  );
}
