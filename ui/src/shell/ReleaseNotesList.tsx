const LEADING_MARKER = /^\s*(?:-|\*|#{1,6})\s+/;

/** The release notes' lines without their list or heading markers, blank lines dropped. */
export function releaseNoteLines(body: string): string[] {
  return body
    .split(/\r?\n/)
    .map((line) => line.replace(LEADING_MARKER, "").trimEnd())
    .filter((line) => line !== "");
}

export function ReleaseNotesList({ body }: { body: string }) {
  return (
    <ul className="max-h-64 space-y-1.5 overflow-y-auto text-sm text-text-secondary">
      {releaseNoteLines(body).map((line, index) => (
        <li key={index} className="flex items-start gap-2">
          <span className="mt-1.5 h-1.5 w-1.5 shrink-0 rounded-full bg-primary/60" aria-hidden="true" />
          <span>{line}</span>
        </li>
      ))}
    </ul>
  );
}
