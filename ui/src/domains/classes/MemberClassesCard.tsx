/** The classes card of a member's detail screen: the member's latest bookings in this gym. */
import { useCallback, useEffect, useRef, useState } from "react";
import { Card } from "../../components";
import { useAfterEachSync } from "../../components/useAfterEachSync";
import { localeTag } from "../../i18n";
import { useAppTranslation } from "../../i18n/useAppTranslation";
import { formatDateKey } from "../../lib/format";
import type { MemberBooking } from "./classModel";
import { classStore } from "./classStore";
import { shortTime } from "./weekHeadings";

const VISIBLE_ROWS = 8;
const EXPANDED_LIMIT = 500;

export interface MemberClassesCardProps {
  gymId: string;
  profileId: string;
  /** Changes when the member's activity should be read again (after a sync, say). */
  refreshKey?: unknown;
}

export function MemberClassesCard({ gymId, profileId, refreshKey }: MemberClassesCardProps) {
  const { t, i18n } = useAppTranslation();
  const locale = localeTag(i18n.language);
  const [bookings, setBookings] = useState<MemberBooking[]>([]);
  const [expanded, setExpanded] = useState(false);
  const latest = useRef(0);

  useEffect(() => {
    setBookings([]);
    setExpanded(false);
  }, [profileId]);

  const load = useCallback(async () => {
    const ticket = ++latest.current;
    // One row more than is shown tells whether a "see all" link is due.
    const limit = expanded ? EXPANDED_LIMIT : VISIBLE_ROWS + 1;
    const rows = await classStore.getState().listMemberBookings(gymId, profileId, limit);
    if (ticket === latest.current) setBookings(rows);
  }, [gymId, profileId, expanded]);

  useEffect(() => {
    load().catch((error: unknown) => console.warn("[ClientDetail] activity load failed:", error));
  }, [load, refreshKey]);
  // A sync may bring a booking or its attendance while the member's screen is open.
  useAfterEachSync(load, "[ClientDetail] classes");

  const more = bookings.length > VISIBLE_ROWS;
  const shown = expanded ? bookings : bookings.slice(0, VISIBLE_ROWS);
  const toggle = expanded ? (more ? "clients.detail.showLess" : null) : more ? "clients.detail.seeAll" : null;

  return (
    <Card header={<h2 className="text-base font-semibold">{t("clients.detail.classesSection")}</h2>}>
      {bookings.length === 0 ? (
        <p className="text-sm text-text-secondary">{t("clients.detail.classesEmpty")}</p>
      ) : (
        <ul className="flex flex-col divide-y divide-border">
          {shown.map(({ booking, instance }) => (
            <li key={booking.id} className="flex items-center justify-between gap-4 py-2" data-testid="member-booking">
              <div className="min-w-0">
                <div className="truncate font-medium">{instance.name}</div>
                <div className="text-xs text-text-muted">
                  {formatDateKey(instance.date, locale)} · {shortTime(instance.startTime)}
                </div>
              </div>
              <span className="shrink-0 text-sm">{t(`classes.bookingStatus.${booking.status}`)}</span>
            </li>
          ))}
        </ul>
      )}
      {toggle && (
        <button type="button" className="mt-2 text-sm font-medium text-primary-fg hover:underline" onClick={() => setExpanded((value) => !value)}>
          {t(toggle)}
        </button>
      )}
    </Card>
  );
}
