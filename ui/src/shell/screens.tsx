import { lazy } from "react";
import type { ScreenSet } from "./routes";
import { GymContextFailedScreen } from "./GymContextFailedScreen";
import { ProfileLoadFailedScreen } from "./ProfileLoadFailedScreen";
import { screenPlaceholder } from "./ScreenPlaceholder";

/** The application's screens, each fetched as its own module on first use. */
export const appScreens: ScreenSet = {
  Login: lazy(() => import("../pages/auth/Login")),
  Register: lazy(() => import("../pages/auth/Register")),
  CreateGym: lazy(() => import("../pages/gym/CreateGym")),
  AcceptInvite: lazy(() => import("../pages/gym/AcceptInvite")),
  ProfileLoadFailedScreen,
  GymContextFailedScreen,
  Layout: lazy(() => import("./Layout")),
  Dashboard: screenPlaceholder("navigation.dashboard"),
  Clients: lazy(() => import("../pages/members/Clients")),
  ClientDetail: lazy(() => import("../pages/members/ClientDetail")),
  Staff: screenPlaceholder("navigation.staff"),
  Classes: screenPlaceholder("navigation.classes"),
  Finances: lazy(() => import("../pages/finances/Finances")),
  Routines: screenPlaceholder("navigation.routines"),
  RoutineDetail: screenPlaceholder("navigation.routines"),
  RoutineBuilder: screenPlaceholder("navigation.routines"),
  Settings: screenPlaceholder("navigation.settings"),
  Services: screenPlaceholder("navigation.services"),
  Availability: screenPlaceholder("navigation.availability"),
  Agenda: screenPlaceholder("navigation.agenda"),
  Patients: screenPlaceholder("navigation.patients"),
};
