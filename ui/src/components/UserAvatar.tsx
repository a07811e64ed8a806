import { joinClassNames } from "./classNames";

export interface AvatarProfile {
  fullName?: string | null;
  email?: string | null;
  avatarUrl?: string | null;
}

export type UserAvatarSize = "sm" | "md" | "lg";

const SIZE_CLASSES: Record<UserAvatarSize, string> = {
  sm: "h-8 w-8 text-xs",
  md: "h-10 w-10 text-sm",
  lg: "h-12 w-12 text-base",
};

export function avatarName(profile: AvatarProfile): string {
  const name = profile.fullName?.trim();
  return name ? name : (profile.email ?? "");
}

export function UserAvatar({ profile, size = "md" }: { profile: AvatarProfile; size?: UserAvatarSize }) {
  const name = avatarName(profile);
  if (profile.avatarUrl) {
    return (
      <img
        src={profile.avatarUrl}
        alt={name}
        className={joinClassNames("shrink-0 rounded-full object-cover", SIZE_CLASSES[size])}
      />
    );
  }
  return (
    <span
      role="img"
      aria-label={name}
      className={joinClassNames(
        "inline-flex shrink-0 items-center justify-center rounded-full bg-primary/10 font-medium",
        "text-[color:var(--color-accent-on-subtle,var(--color-primary-fg))]",
        SIZE_CLASSES[size],
      )}
    >
      <span aria-hidden="true">{name.charAt(0).toUpperCase()}</span>
    </span>
  );
}
