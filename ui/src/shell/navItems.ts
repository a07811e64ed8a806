import {
  CalendarClock,
  CalendarDays,
  ClipboardList,
  Clock,
  Dumbbell,
  HeartHandshake,
  LayoutDashboard,
  UserCog,
  Users,
  Wallet,
  type LucideIcon,
} from "lucide-react";
import { isPathUnder, type NavItemId } from "../lib/rolePolicy";

export interface NavItem {
  path: string;
  labelKey: string;
  icon: LucideIcon;
}

export const NAV_ITEMS: Readonly<Record<NavItemId, NavItem>> = {
  dashboard: { path: "/", labelKey: "navigation.dashboard", icon: LayoutDashboard },
  clients: { path: "/clients", labelKey: "navigation.clients", icon: Users },
  staff: { path: "/staff", labelKey: "navigation.staff", icon: UserCog },
  classes: { path: "/classes", labelKey: "navigation.classes", icon: CalendarDays },
  routines: { path: "/routines", labelKey: "navigation.routines", icon: Dumbbell },
  finances: { path: "/finances", labelKey: "navigation.finances", icon: Wallet },
  services: { path: "/services", labelKey: "navigation.services", icon: HeartHandshake },
  agenda: { path: "/agenda", labelKey: "navigation.agenda", icon: CalendarClock },
  patients: { path: "/patients", labelKey: "navigation.patients", icon: ClipboardList },
  availability: { path: "/availability", labelKey: "navigation.availability", icon: Clock },
};

/** The dashboard is active only on "/"; every other item also below its path. */
export function isNavItemActive(itemPath: string, currentPath: string): boolean {
  return itemPath === "/" ? currentPath === "/" : isPathUnder(currentPath, itemPath);
}
