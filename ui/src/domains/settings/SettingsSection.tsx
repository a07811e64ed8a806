/** A settings card: icon and title, an optional action and description, then the content. */
import { useId, type ReactNode } from "react";
import {
  ArrowLeftRight,
  Bell,
  Building2,
  FileText,
  Globe,
  Info,
  Keyboard,
  Lock,
  Palette,
  RefreshCw,
  Smartphone,
  TriangleAlert,
  User,
  type LucideIcon,
} from "lucide-react";
import { joinClassNames } from "../../components";

const SECTION_ICONS: Readonly<Record<string, LucideIcon>> = {
  profile: User,
  security: Lock,
  product: Building2,
  notifications: Bell,
  language: Globe,
  appearance: Palette,
  shortcuts: Keyboard,
  sync: RefreshCw,
  legal: FileText,
  about: Info,
  session: Smartphone,
  transfer: ArrowLeftRight,
  danger: TriangleAlert,
};

export interface SettingsSectionProps {
  id: string;
  title: string;
  icon?: LucideIcon;
  action?: ReactNode;
  description?: string;
  tone?: "default" | "danger";
  children?: ReactNode;
}

export function SettingsSection({ id, title, icon, action, description, tone = "default", children }: SettingsSectionProps) {
  const titleId = useId();
  const Icon = icon ?? SECTION_ICONS[id] ?? Info;
  const danger = tone === "danger";
  return (
    <section
      data-settings-section={id}
      aria-labelledby={titleId}
      className={joinClassNames(
        "rounded-[var(--radius-card,0.75rem)] border p-6",
        danger ? "border-danger/40 bg-danger/5" : "border-border bg-surface",
      )}
    >
      <div className="flex items-center justify-between gap-4">
        <div className={joinClassNames("flex items-center gap-2", danger ? "text-danger-fg" : "text-text")}>
          <Icon className="h-5 w-5 shrink-0" aria-hidden="true" />
          <h2 id={titleId} className="text-lg font-semibold">
            {title}
          </h2>
        </div>
        {action}
      </div>
      {description && <p className="mt-1 text-sm text-text-secondary">{description}</p>}
      <div className="mt-4">{children}</div>
    </section>
  );
}
