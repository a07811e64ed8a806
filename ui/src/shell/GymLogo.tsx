import { useState, type CSSProperties } from "react";

export const APP_ICON_URL = "/icon.svg";

export interface GymLogoProps {
  logoUrl?: string | null;
  style?: CSSProperties;
  /** Lets a parent keep the failure across remounts (the sidebar redraws its header on collapse). */
  failed?: boolean;
  onFailed?: () => void;
}

/** The gym's logo, or the application icon when there is none or it fails to load. */
export function GymLogo({ logoUrl, style, failed: failedFromParent, onFailed }: GymLogoProps) {
  const [failedHere, setFailedHere] = useState(false);
  const failed = failedFromParent ?? failedHere;
  const src = logoUrl && !failed ? logoUrl : APP_ICON_URL;
  return (
    <img
      src={src}
      alt=""
      className="h-10 w-10 shrink-0 rounded-lg object-contain"
      style={style}
      onError={() => {
        if (src === APP_ICON_URL) return;
        setFailedHere(true);
        onFailed?.();
      }}
    />
  );
}
