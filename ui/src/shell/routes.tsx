import { Suspense, type ComponentType } from "react";
import { Navigate, Route, Routes } from "react-router";
import { PageSpinner } from "../components";
import type { RootScreen } from "./screenSelection";

/** The screens the route tables draw; each is loaded on first use. */
export interface ScreenSet {
  Login: ComponentType;
  Register: ComponentType;
  CreateGym: ComponentType;
  AcceptInvite: ComponentType;
  ProfileLoadFailedScreen: ComponentType<{ userId: string }>;
  GymContextFailedScreen: ComponentType;
  Layout: ComponentType;
  Dashboard: ComponentType;
  Clients: ComponentType;
  ClientDetail: ComponentType;
  Staff: ComponentType;
  Classes: ComponentType;
  Finances: ComponentType;
  Routines: ComponentType;
  RoutineDetail: ComponentType;
  RoutineBuilder: ComponentType;
  Settings: ComponentType;
  Services: ComponentType;
  Availability: ComponentType;
  Agenda: ComponentType;
  Patients: ComponentType;
}

function Screen({ of: Component }: { of: ComponentType }) {
  return (
    <Suspense fallback={<PageSpinner />}>
      <Component />
    </Suspense>
  );
}

const redirect = (to: string) => <Navigate to={to} replace />;

export function SignedOutRoutes({ screens }: { screens: ScreenSet }) {
  return (
    <Routes>
      <Route path="/login" element={<Screen of={screens.Login} />} />
      <Route path="/register" element={<Screen of={screens.Register} />} />
      <Route path="*" element={redirect("/login")} />
    </Routes>
  );
}

export function RegistrationRoutes({ screens }: { screens: ScreenSet }) {
  return (
    <Routes>
      <Route path="/register" element={<Screen of={screens.Register} />} />
      <Route path="*" element={redirect("/register")} />
    </Routes>
  );
}

export function CreateGymRoutes({ screens }: { screens: ScreenSet }) {
  return (
    <Routes>
      <Route path="/create-gym" element={<Screen of={screens.CreateGym} />} />
      <Route path="*" element={redirect("/create-gym")} />
    </Routes>
  );
}

export function GymRoutes({ screens }: { screens: ScreenSet }) {
  return (
    <Routes>
      <Route element={<Screen of={screens.Layout} />}>
        <Route index element={<Screen of={screens.Dashboard} />} />
        <Route path="clients" element={<Screen of={screens.Clients} />} />
        <Route path="clients/:profileId" element={<Screen of={screens.ClientDetail} />} />
        <Route path="staff" element={<Screen of={screens.Staff} />} />
        <Route path="classes" element={<Screen of={screens.Classes} />} />
        <Route path="finances" element={<Screen of={screens.Finances} />} />
        <Route path="routines" element={<Screen of={screens.Routines} />} />
        <Route path="routines/new" element={<Screen of={screens.RoutineBuilder} />} />
        <Route path="routines/:id/edit" element={<Screen of={screens.RoutineBuilder} />} />
        <Route path="routines/:id" element={<Screen of={screens.RoutineDetail} />} />
        <Route path="settings" element={<Screen of={screens.Settings} />} />
        <Route path="services" element={<Screen of={screens.Services} />} />
        <Route path="agenda" element={<Screen of={screens.Agenda} />} />
        <Route path="patients" element={<Screen of={screens.Patients} />} />
        <Route path="availability" element={<Screen of={screens.Availability} />} />
      </Route>
      <Route path="*" element={redirect("/")} />
    </Routes>
  );
}

export interface RootViewProps {
  screen: RootScreen;
  screens: ScreenSet;
  userId: string | null;
}

/** What the root draws for the chosen screen; the invitation screen leaves the address alone. */
export function RootView({ screen, screens, userId }: RootViewProps) {
  switch (screen) {
    case "spinner":
    case "gymLoading":
      return <PageSpinner />;
    case "signedOut":
      return <SignedOutRoutes screens={screens} />;
    case "profileLoadFailed":
      return <screens.ProfileLoadFailedScreen userId={userId ?? ""} />;
    case "registration":
      return <RegistrationRoutes screens={screens} />;
    case "acceptInvite":
      return <Screen of={screens.AcceptInvite} />;
    case "gym":
      return <GymRoutes screens={screens} />;
    case "gymContextFailed":
      return <screens.GymContextFailedScreen />;
    case "createGym":
      return <CreateGymRoutes screens={screens} />;
  }
}
