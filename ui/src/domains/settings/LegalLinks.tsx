/** A list of link buttons that each open a page outside the app. */
export interface LegalLink {
  label: string;
  open(): void;
}

export function LegalLinks({ links }: { links: readonly LegalLink[] }) {
  return (
    <ul className="space-y-2">
      {links.map((link) => (
        <li key={link.label}>
          <button type="button" className="text-sm text-primary-fg underline-offset-2 hover:underline" onClick={link.open}>
            {link.label}
          </button>
        </li>
      ))}
    </ul>
  );
}
