import { useState, type CSSProperties } from "react";

export const APP_ICON_URL = "/icon.svg";

export interface GymLogoProps {
  logoUrl?: string | null;
  style?: CSSProperties;
}

/** The gym's logo, or the application icon when there is none or it fails to load. */
export function GymLogo({ logoUrl, style }: GymLogoProps) {
  // Once broken, the icon stays for as long as this logo is on screen.
  const [failed, setFailed] = useState(false);
  const src = logoUrl && !failed ? logoUrl : APP_ICON_URL;
  return (
    <img
      src={src}
      alt=""
      className="h-10 w-10 shrink-0 rounded-lg object-contain"
      style={style}
      onError={() => {
        if (src !== APP_ICON_URL) setFailed(true);
      }}
    />
  );
}
