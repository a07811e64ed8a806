import { LogOut, Moon, PanelLeftClose, PanelLeftOpen, Settings, Sun } from "lucide-react";
import { useState, type ReactNode } from "react";
import { Link, useLocation } from "react-router";
import { navItemsForRole } from "../lib/rolePolicy";
import { joinClassNames } from "../components";
import { useAppTranslation } from "../i18n/useAppTranslation";
import { GymLogo } from "./GymLogo";
import { NAV_ITEMS, isNavItemActive } from "./navItems";
import { SyncPill } from "./SyncPill";

export interface SidebarProps {
  collapsed: boolean;
  darkMode: boolean;
  role: string | null | undefined;
  gymName: string | null | undefined;
  logoUrl: string | null | undefined;
  userLine: string;
  /** The inbox bell, for the roles that have an inbox. */
  bell?: ReactNode;
  onToggleCollapsed(): void;
  onToggleDarkMode(): void;
  onOpenSync(): void;
  onLogout(): void;
  countLocalRows?: () => Promise<number | null>;
}

// On a window of the smallest height an owner's nine entries fit without scrolling only with a little less air.
const ITEM = "flex items-center gap-3 rounded-lg px-3 py-2 text-sm font-medium transition-colors [@media(max-height:45rem)]:py-1.5";

export function Sidebar(props: SidebarProps) {
  const { t } = useAppTranslation();
  const { pathname } = useLocation();
  const { collapsed } = props;
  const title = props.gymName || t("gym.brand");
  // Once the logo failed, the icon stays while the sidebar is on screen, collapsed or not.
  const [failedLogo, setFailedLogo] = useState<string | null>(null);
  const logo = (
    <GymLogo
      logoUrl={props.logoUrl}
      failed={!!props.logoUrl && failedLogo === props.logoUrl}
      onFailed={() => setFailedLogo(props.logoUrl ?? null)}
    />
  );
  const toggleLabel = collapsed ? t("navigation.expandSidebar") : t("navigation.collapseSidebar");

  const collapseSwitch = (
    <button
      type="button"
      onClick={props.onToggleCollapsed}
      title={toggleLabel}
      aria-label={toggleLabel}
      aria-expanded={!collapsed}
      className="rounded-lg p-1.5 text-text-secondary hover:bg-surface-hover hover:text-text"
    >
      {collapsed ? <PanelLeftOpen className="h-5 w-5" aria-hidden="true" /> : <PanelLeftClose className="h-5 w-5" aria-hidden="true" />}
    </button>
  );

  const settingsActive = isNavItemActive("/settings", pathname);
  const darkLabel = t("settings.darkMode", { defaultValue: "Dark mode" });

  return (
    <aside
      className={joinClassNames(
        "flex h-full shrink-0 flex-col border-r border-border bg-surface transition-[width] duration-200",
        collapsed ? "w-16" : "w-64",
      )}
    >
      {collapsed ? (
        <div className="flex flex-col items-center gap-3 border-b border-border px-2 py-4">
          {logo}
          {props.bell}
          {collapseSwitch}
        </div>
      ) : (
        <div className="flex items-start gap-3 border-b border-border p-4">
          {logo}
          <div className="min-w-0 flex-1">
            <h2 className="line-clamp-2 font-semibold leading-tight text-text" title={title}>
              {title}
            </h2>
            <p className="truncate text-xs text-text-secondary">{props.userLine}</p>
          </div>
          <div className="flex flex-col items-center gap-1">
            {props.bell}
            {collapseSwitch}
          </div>
        </div>
      )}

      <nav className="flex-1 space-y-1 overflow-y-auto p-2">
        {navItemsForRole(props.role).map((id) => {
          const item = NAV_ITEMS[id];
          const Icon = item.icon;
          const label = t(item.labelKey);
          const active = isNavItemActive(item.path, pathname);
          return (
            <Link
              key={id}
              to={item.path}
              title={collapsed ? label : undefined}
              aria-label={collapsed ? label : undefined}
              aria-current={active ? "page" : undefined}
              className={joinClassNames(
                ITEM,
                collapsed && "justify-center px-0",
                active ? "bg-primary/10 text-primary-fg" : "text-text-secondary hover:bg-surface-hover hover:text-text",
              )}
            >
              <Icon className="h-5 w-5 shrink-0" aria-hidden="true" />
              {!collapsed && <span className="truncate">{label}</span>}
            </Link>
          );
        })}
      </nav>

      <div className="space-y-1 border-t border-border p-2">
        <SyncPill collapsed={collapsed} onOpen={props.onOpenSync} countLocalRows={props.countLocalRows} />
        <button
          type="button"
          onClick={props.onToggleDarkMode}
          title={collapsed ? darkLabel : undefined}
          aria-label={collapsed ? darkLabel : undefined}
          className={joinClassNames(ITEM, "w-full text-text-secondary hover:bg-surface-hover hover:text-text", collapsed && "justify-center px-0")}
        >
          {props.darkMode ? <Sun className="h-5 w-5 shrink-0" aria-hidden="true" /> : <Moon className="h-5 w-5 shrink-0" aria-hidden="true" />}
          {!collapsed && <span>{darkLabel}</span>}
        </button>
        <Link
          to="/settings"
          title={collapsed ? t("navigation.settings") : undefined}
          aria-label={collapsed ? t("navigation.settings") : undefined}
          aria-current={settingsActive ? "page" : undefined}
          className={joinClassNames(
            ITEM,
            collapsed && "justify-center px-0",
            settingsActive
              ? "bg-primary/10 text-[color:var(--color-accent-on-subtle,var(--color-primary-fg))]"
              : "text-text-secondary hover:bg-surface-hover hover:text-text",
          )}
        >
          <Settings className="h-5 w-5 shrink-0" aria-hidden="true" />
          {!collapsed && <span>{t("navigation.settings")}</span>}
        </Link>
        <button
          type="button"
          onClick={props.onLogout}
          title={collapsed ? t("auth.logout") : undefined}
          aria-label={collapsed ? t("auth.logout") : undefined}
          className={joinClassNames(ITEM, "w-full text-text-secondary hover:bg-surface-hover hover:text-danger-fg", collapsed && "justify-center px-0")}
        >
          <LogOut className="h-5 w-5 shrink-0" aria-hidden="true" />
          {!collapsed && <span>{t("auth.logout")}</span>}
        </button>
      </div>
    </aside>
  );
}
