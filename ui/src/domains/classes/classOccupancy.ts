/** How full a class card is: its seated bookings against a positive capacity. */

export interface ClassOccupancy {
  booked: number;
  /** Null when the class has no limit (no capacity, or 0 or less). */
  capacity: number | null;
  full: boolean;
}

export function classOccupancy(bookedCount: number, maxCapacity: number | null | undefined): ClassOccupancy {
  const capacity = typeof maxCapacity === "number" && maxCapacity > 0 ? maxCapacity : null;
  return { booked: bookedCount, capacity, full: capacity !== null && bookedCount >= capacity };
}
