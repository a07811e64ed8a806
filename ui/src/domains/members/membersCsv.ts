import { toCsvDocument, type CsvCell } from "../../lib/csv/csvDocument";

type Translate = (key: string) => string;

/** What the members file reads of a member row; every member row of the member store fits it. */
export interface MembersCsvRow {
  membership: { joinedAt: string };
  profile: { email: string; fullName?: string | null; phone?: string | null };
  billing: { amount: number; currency: string; period: string; paidThrough: string | null } | null;
  paymentStatus: string;
}

export const membersCsvColumns = [
  "export.headers.name",
  "export.headers.email",
  "export.headers.phone",
  "export.headers.status",
  "export.headers.planAmount",
  "export.headers.currency",
  "export.headers.period",
  "export.headers.paidThrough",
  "export.headers.joined",
] as const;

function joinedDay(joinedAt: string): string {
  const instant = new Date(joinedAt);
  return Number.isNaN(instant.getTime()) ? joinedAt.slice(0, 10) : instant.toISOString().slice(0, 10);
}

function memberCells(row: MembersCsvRow, t: Translate): CsvCell[] {
  const { profile, billing } = row;
  return [
    profile.fullName ? profile.fullName : profile.email,
    profile.email,
    profile.phone ?? null,
    t(`status.${row.paymentStatus}`),
    billing ? billing.amount : null,
    billing ? billing.currency : null,
    billing ? t(`clients.dues.periods.${billing.period}`) : null,
    billing ? billing.paidThrough : null,
    joinedDay(row.membership.joinedAt),
  ];
}

export function buildMembersCsv(rows: readonly MembersCsvRow[], { t }: { t: Translate }): string {
  return toCsvDocument(
    membersCsvColumns.map((key) => t(key)),
    rows.map((row) => memberCells(row, t)),
  );
}
