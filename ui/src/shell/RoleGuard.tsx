import type { ReactNode } from "react";
import { Navigate, useLocation } from "react-router";
import { homePathForRole, isPathAllowedForRole } from "../lib/rolePolicy";

export interface RoleGuardProps {
  role: string | null | undefined;
  children: ReactNode;
}

/** Sends a role away from a path it may not open, to its home path. */
export function RoleGuard({ role, children }: RoleGuardProps) {
  const { pathname } = useLocation();
  if (role) {
    const home = homePathForRole(role);
    if (!isPathAllowedForRole(role, pathname) && pathname !== home) return <Navigate to={home} replace />;
  }
  return <>{children}</>;
}
