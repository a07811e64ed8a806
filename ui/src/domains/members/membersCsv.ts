/** The members CSV: one record per listed member, with the joining day as the gym's calendar has it. */
import { toCsvDocument, type CsvCell } from "../../lib/csv/csvDocument";
import { joinedDayKey } from "./joinedDay";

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

export interface MembersCsvOptions {
  t: Translate;
  /** The gym's zone; without one, the device's. */
  timeZone?: string | null;
}

function memberCells(row: MembersCsvRow, { t, timeZone }: MembersCsvOptions): CsvCell[] {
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
    joinedDayKey(row.membership.joinedAt, timeZone),
  ];
}

export function buildMembersCsv(rows: readonly MembersCsvRow[], options: MembersCsvOptions): string {
  return toCsvDocument(
    membersCsvColumns.map((key) => options.t(key)),
    rows.map((row) => memberCells(row, options)),
  );
}
