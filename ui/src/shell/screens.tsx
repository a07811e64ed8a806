import { lazy } from "react";
import type { ScreenSet } from "./routes";
import { GymContextFailedScreen } from "./GymContextFailedScreen";
import { ProfileLoadFailedScreen } from "./ProfileLoadFailedScreen";
import { screenPlaceholder } from "./ScreenPlaceholder";

/** The application's screens, each fetched as its own module on first use. */
export const appScreens: ScreenSet = {
  Login: lazy(() => import("../session/screens/Login")),
  Register: lazy(() => import("../session/screens/Register")),
  CreateGym: lazy(() => import("../session/gym/CreateGym")),
  AcceptInvite: lazy(() => import("../session/gym/AcceptInvite")),
  ProfileLoadFailedScreen,
  GymContextFailedScreen,
  Layout: lazy(() => import("./Layout")),
  Dashboard: screenPlaceholder("navigation.dashboard"),
  Clients: lazy(() => import("../domains/members/Clients")),
  ClientDetail: lazy(() => import("../domains/members/ClientDetail")),
  Staff: screenPlaceholder("navigation.staff"),
  Classes: screenPlaceholder("navigation.classes"),
  Finances: lazy(() => import("../domains/finances/Finances")),
  Routines: screenPlaceholder("navigation.routines"),
  RoutineDetail: screenPlaceholder("navigation.routines"),
  RoutineBuilder: screenPlaceholder("navigation.routines"),
  Settings: screenPlaceholder("navigation.settings"),
  Services: screenPlaceholder("navigation.services"),
  Availability: screenPlaceholder("navigation.availability"),
  Agenda: screenPlaceholder("navigation.agenda"),
  Patients: screenPlaceholder("navigation.patients"),
};
