// Preview of the UI kit for looking at both themes; served by the dev server, not part of the app.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../index.css";
import { i18n } from "../i18n";
import { KitPreview } from "./KitPreview";

const params = new URLSearchParams(window.location.search);
document.documentElement.classList.toggle("dark", params.get("theme") === "dark");
void i18n.changeLanguage(params.get("lang") ?? "en");

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <KitPreview view={params.get("view") ?? "kit"} />
  </StrictMode>,
);
