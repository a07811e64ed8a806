import { cleanup, render, screen } from "@testing-library/react";
import type { ComponentType } from "react";
import { MemoryRouter, Outlet, useLocation } from "react-router";
import { afterEach, describe, expect, it } from "vitest";
import { RoleGuard } from "./RoleGuard";
import { RootView, type ScreenSet } from "./routes";
import { selectRootScreen, type RootScreen, type RootScreenInput } from "./screenSelection";

afterEach(cleanup);

function named(name: string): ComponentType {
  return function Named() {
    return <p data-testid="screen">{name}</p>;
  };
}

function stubScreens(role: string | null): ScreenSet {
  const names = [
    "Login", "Register", "CreateGym", "AcceptInvite", "GymContextFailedScreen", "Dashboard", "Clients", "ClientDetail",
    "Staff", "Classes", "Finances", "Routines", "RoutineDetail", "RoutineBuilder", "Settings", "Services",
    "Availability", "Agenda", "Patients",
  ] as const;
  const screens = Object.fromEntries(names.map((n) => [n, named(n)])) as unknown as ScreenSet;
  screens.ProfileLoadFailedScreen = ({ userId }) => <p data-testid="screen">ProfileLoadFailed {userId}</p>;
  screens.Layout = function Layout() {
    return (
      <RoleGuard role={role}>
        <div data-testid="layout">
          <Outlet />
        </div>
      </RoleGuard>
    );
  };
  return screens;
}

function Where() {
  const location = useLocation();
  return <output data-testid="path">{location.pathname}</output>;
}

async function show(rootScreen: RootScreen, path: string, role: string | null = "owner") {
  render(
    <MemoryRouter initialEntries={[path]}>
      <RootView screen={rootScreen} screens={stubScreens(role)} userId="u-1" />
      <Where />
    </MemoryRouter>,
  );
  const shown = await screen.findByTestId("screen");
  return { shown: shown.textContent, path: screen.getByTestId("path").textContent };
}

const base: RootScreenInput = {
  isLoading: false,
  isAuthenticated: true,
  hasSessionUser: true,
  profile: { role: "owner" },
  gymLoaded: true,
  hasGym: true,
  hasPendingInvite: false,
  gymLoadFailed: false,
};

describe("selectRootScreen", () => {
  const rows: [string, Partial<RootScreenInput>, RootScreen][] = [
    ["loading beats a missing session", { isLoading: true, isAuthenticated: false }, "spinner"],
    ["not authenticated", { isAuthenticated: false }, "signedOut"],
    ["authenticated without a session user", { hasSessionUser: false }, "signedOut"],
    ["no profile", { profile: null, gymLoaded: false }, "profileLoadFailed"],
    ["a profile without a role beats the gym state", { profile: { role: null }, gymLoaded: false }, "registration"],
    ["gym context not loaded yet", { gymLoaded: false, hasGym: false }, "gymLoading"],
    ["a pending invitation without a gym", { hasGym: false, hasPendingInvite: true, gymLoadFailed: true }, "acceptInvite"],
    ["a gym wins over a pending invitation", { hasPendingInvite: true }, "gym"],
    ["a gym still held after a failed reload", { gymLoadFailed: true }, "gym"],
    ["the gym context could not be read", { hasGym: false, gymLoadFailed: true }, "gymContextFailed"],
    ["no gym and no invitation", { hasGym: false }, "createGym"],
  ];
  it.each(rows)("%s", (_label, patch, expected) => {
    expect(selectRootScreen({ ...base, ...patch })).toBe(expected);
  });
});

describe("route tables and the role guard", () => {
  it.each([
    ["a practitioner on /", "practitioner", "/", "Agenda", "/agenda"],
    ["a practitioner on /clients", "practitioner", "/clients", "Agenda", "/agenda"],
    ["a practitioner on a client's page", "practitioner", "/clients/p-9", "Agenda", "/agenda"],
    ["a practitioner on /settings", "practitioner", "/settings", "Settings", "/settings"],
    ["a practitioner on /patients", "practitioner", "/patients", "Patients", "/patients"],
    ["a practitioner below /agenda on no route", "practitioner", "/agenda/extra", "Agenda", "/agenda"],
    ["a practitioner on an unknown path", "practitioner", "/nowhere", "Agenda", "/agenda"],
    ["an owner on /availability by address", "owner", "/availability", "Availability", "/availability"],
    ["an admin on an unknown path", "admin", "/nowhere", "Dashboard", "/"],
    ["an owner on a routine's edit page", "owner", "/routines/r-1/edit", "RoutineBuilder", "/routines/r-1/edit"],
    ["an owner on a new routine", "owner", "/routines/new", "RoutineBuilder", "/routines/new"],
    ["an owner on a routine", "owner", "/routines/r-1", "RoutineDetail", "/routines/r-1"],
  ])("gym: %s", async (_label, role, path, shown, finalPath) => {
    await expect(show("gym", path, role)).resolves.toEqual({ shown, path: finalPath });
  });

  it.each([
    ["signed out on /clients", "signedOut", "/clients", "Login", "/login"],
    ["signed out on /register", "signedOut", "/register", "Register", "/register"],
    ["registration on /clients", "registration", "/clients", "Register", "/register"],
    ["registration on /login", "registration", "/login", "Register", "/register"],
    ["no gym on /staff", "createGym", "/staff", "CreateGym", "/create-gym"],
    ["an invitation on /clients", "acceptInvite", "/clients", "AcceptInvite", "/clients"],
    ["an invitation on /", "acceptInvite", "/", "AcceptInvite", "/"],
    ["an invitation on /create-gym", "acceptInvite", "/create-gym", "AcceptInvite", "/create-gym"],
    ["a failed gym context on /clients", "gymContextFailed", "/clients", "GymContextFailedScreen", "/clients"],
    ["a missing profile", "profileLoadFailed", "/", "ProfileLoadFailed u-1", "/"],
  ] as const)("%s", async (_label, rootScreen, path, shown, finalPath) => {
    await expect(show(rootScreen, path)).resolves.toEqual({ shown, path: finalPath });
  });
});
