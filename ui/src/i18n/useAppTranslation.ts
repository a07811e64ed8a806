import { useTranslation } from "react-i18next";
import { i18n } from "./index";

/** The translate function and language of the app's one instance; redraws on a language change. */
export function useAppTranslation() {
  return useTranslation(undefined, { i18n });
}
