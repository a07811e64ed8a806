/** The bookings of one class with a status select per booking to mark attendance. */
import { Users } from "lucide-react";
import { Badge, EmptyState, Select, Table, dateSortValue, type TableColumn } from "../../components";
import { todayDateKey } from "../../lib/format";
import { localeTag } from "../../i18n";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import type { AttendanceMark, ClassBooking, ClassBookingStatus } from "./classModel";
import type { MemberProfile } from "./classPeople";

export interface AttendanceListProps {
  bookings: readonly ClassBooking[];
  profilesById: ReadonlyMap<string, MemberProfile>;
  classDate: string;
  maxCapacity: number | null;
  onMarkAttendance(bookingId: string, status: AttendanceMark): void;
  /** The device's day; taken from the clock when not given. */
  today?: string;
}

export function statusChoices(current: ClassBookingStatus): ClassBookingStatus[] {
  const marks: ClassBookingStatus[] = ["attended", "no_show"];
  return marks.includes(current) ? marks : [current, ...marks];
}

export function AttendanceList({ bookings, profilesById, classDate, maxCapacity, onMarkAttendance, today }: AttendanceListProps) {
  const { t, i18n } = useAppTranslation();
  const todayIso = today ?? todayDateKey();
  const count = bookings.filter((booking) => booking.status !== "cancelled").length;
  const full = maxCapacity !== null && count >= maxCapacity;
  const beforeClass = classDate.slice(0, 10) > todayIso;

  const columns: TableColumn<ClassBooking>[] = [
    {
      key: "client",
      header: t("classes.bookings.columns.client"),
      sortValue: (booking) => {
        const profile = profilesById.get(booking.profileId);
        return profile?.fullName || profile?.email || null;
      },
      render: (booking) => {
        const profile = profilesById.get(booking.profileId);
        if (!profile) return <span className="text-text-muted">{t("classes.bookings.unknownProfile")}</span>;
        if (!profile.fullName) return <span>{profile.email}</span>;
        return (
          <div>
            <div className="font-medium">{profile.fullName}</div>
            <div className="text-xs text-text-muted">{profile.email}</div>
          </div>
        );
      },
    },
    {
      key: "bookedAt",
      header: t("classes.bookings.columns.bookedAt"),
      sortValue: (booking) => dateSortValue(booking.bookedAt),
      render: (booking) => (booking.bookedAt ? new Date(booking.bookedAt).toLocaleString(localeTag(i18n.language)) : ""),
    },
    {
      key: "status",
      header: t("classes.bookings.columns.status"),
      sortValue: (booking) => booking.status,
      render: (booking) => (
        <Select
          className="min-w-36"
          aria-label={t("classes.bookings.columns.status")}
          options={statusChoices(booking.status).map((status) => ({ value: status, label: t(`classes.bookingStatus.${status}`) }))}
          value={booking.status}
          disabled={booking.status === "cancelled" || beforeClass}
          title={beforeClass ? t("classes.bookings.cannotMarkBeforeClass") : undefined}
          onChange={(event) => {
            const status = event.target.value;
            if ((status === "attended" || status === "no_show") && status !== booking.status) onMarkAttendance(booking.id, status);
          }}
        />
      ),
    },
  ];

  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-center justify-between gap-2">
        <h3 className="text-base font-semibold">{t("classes.bookings.attendees")}</h3>
        <Badge variant={full ? "danger" : "neutral"}>
          {maxCapacity !== null ? t("classes.bookings.capacity", { booked: count, capacity: maxCapacity }) : t("classes.bookings.bookedCount", { count })}
        </Badge>
      </div>
      {bookings.length === 0 ? (
        <EmptyState icon={Users} title={t("classes.bookings.empty.title")} description={t("classes.bookings.empty.description")} />
      ) : (
        <Table columns={columns} data={bookings} keyExtractor={(booking) => booking.id} />
      )}
    </div>
  );
}
