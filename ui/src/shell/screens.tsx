import { lazy } from "react";
import type { ScreenSet } from "./routes";
import { GymContextFailedScreen } from "./GymContextFailedScreen";
import { ProfileLoadFailedScreen } from "./ProfileLoadFailedScreen";

/** The application's screens, each fetched as its own module on first use. */
export const appScreens: ScreenSet = {
  Login: lazy(() => import("../session/screens/Login")),
  Register: lazy(() => import("../session/screens/Register")),
  CreateGym: lazy(() => import("../session/gym/CreateGym")),
  AcceptInvite: lazy(() => import("../session/gym/AcceptInvite")),
  ProfileLoadFailedScreen,
  GymContextFailedScreen,
  Layout: lazy(() => import("./Layout")),
  Dashboard: lazy(() => import("../domains/dashboard/Dashboard")),
  Clients: lazy(() => import("../domains/members/Clients")),
  ClientDetail: lazy(() => import("../domains/members/ClientDetail")),
  Staff: lazy(() => import("../domains/staff/Staff")),
  Classes: lazy(() => import("../domains/classes/Classes")),
  Finances: lazy(() => import("../domains/finances/Finances")),
  Routines: lazy(() => import("../domains/routines/Routines")),
  RoutineDetail: lazy(() => import("../domains/routines/RoutineDetail")),
  RoutineBuilder: lazy(() => import("../domains/routines/RoutineBuilder")),
  Settings: lazy(() => import("../domains/settings/Settings")),
  Services: lazy(() => import("../domains/services/catalogue/Services")),
  Availability: lazy(() => import("../domains/services/availability/Availability")),
  Agenda: lazy(() => import("../domains/services/agenda/Agenda")),
  Patients: lazy(() => import("../domains/services/patients/Patients")),
};
