/** The settings screen's section ids, their fixed order, and which platforms have which sections. */

export type SettingsPlatform = "desktop" | "mobile";

export const SETTINGS_SECTION_ORDER = [
  "profile",
  "security",
  "product",
  "notifications",
  "language",
  "appearance",
  "shortcuts",
  "sync",
  "legal",
  "about",
  "session",
  "transfer",
  "danger",
] as const;

export type SettingsSectionId = (typeof SETTINGS_SECTION_ORDER)[number];

export const SECTION_PLATFORMS: Readonly<Partial<Record<string, SettingsPlatform>>> = {
  shortcuts: "desktop",
  session: "mobile",
};

export interface OrderableSection {
  id: string;
}

/** Drops the sections of other platforms and sorts the rest into the fixed order; unknown ids go first. */
export function orderSettingsSections<S extends OrderableSection>(platform: SettingsPlatform, sections: readonly S[]): S[] {
  const kept = sections.filter((section) => {
    const only = Object.hasOwn(SECTION_PLATFORMS, section.id) ? SECTION_PLATFORMS[section.id] : undefined;
    if (only !== undefined && only !== platform) {
      console.warn(`Settings section "${section.id}" does not exist on ${platform}; skipped`);
      return false;
    }
    return true;
  });
  const position = (id: string) => (SETTINGS_SECTION_ORDER as readonly string[]).indexOf(id);
  // Array.prototype.sort is stable, so equal positions keep their given order.
  return kept.sort((a, b) => position(a.id) - position(b.id));
}
