/** A gym's classes: the weekly templates, the class instances and their bookings. */
import { CHUNK_READS_AHEAD, chunked } from "./fetchAllPages";
import { byGym, failedAs, pullStep, queueRows, queueStep, readPagesInto, readyToRead, type GymPull } from "./gymPullSteps";
import { writeChunksOverlapped } from "./overlappedChunks";
import { readAllPages, textIds } from "./pullContext";
import { bufferPulledRows } from "./pulledRowBuffer";
import { pruneClassBookings, pruneClassTemplates, pruneCompleteGymRead } from "./pullPrunes";
import { classBookingWriter, classInstanceWriter, classTemplateWriter } from "./pullTables";

export async function pullClasses(gym: GymPull): Promise<void> {
  const { ctx, gymId, queueEmpty } = gym;

  // Class templates: every page read, so a big timetable arrives whole and is pruned.
  await pullStep(ctx, `class_templates(${gymId})`, async () => {
    await readyToRead(gym);
    const rows = await readAllPages(ctx, byGym(gym, "gym_class_templates"), failedAs(gym, `pull class_templates(${gymId})`));
    if (!rows) return;
    queueRows(gym, `class_templates(${gymId})`, classTemplateWriter, rows, () =>
      pruneClassTemplates(ctx, gymId, rows, queueEmpty),
    );
  });

  // Class instances and their bookings: both grow without bound, so paged.
  let instanceIds: string[] = [];
  await pullStep(ctx, `class_instances(${gymId})`, async () => {
    await readyToRead(gym);
    const label = `class_instances(${gymId})`;
    const rows = await readPagesInto(gym, label, classInstanceWriter, byGym(gym, "gym_class_instances"));
    // Bookings are read, and classes pruned, only for a complete list of the gym's classes.
    if (!rows) return;
    instanceIds = textIds(rows);
    queueStep(gym, label, 0, () => pruneCompleteGymRead(ctx, "gym_class_instances", gymId, rows, queueEmpty));
  });
  if (instanceIds.length === 0) return;
  await pullStep(ctx, `class_bookings(${gymId})`, async () => {
    await readyToRead(gym);
    const label = `class_bookings(${gymId})`;
    const failed = failedAs(gym, `pull ${label}`);
    const bookings = bufferPulledRows(classBookingWriter, ctx.write, gym.lane, failed);
    const chunks = chunked(instanceIds);
    const bookingIds: string[] = [];
    let chunksRead = 0;
    await writeChunksOverlapped({
      chunks,
      read: (chunk) =>
        readAllPages(ctx, () => ctx.client.from("gym_class_bookings").select("*").in("instance_id", chunk), failed),
      write: async (rows) => {
        chunksRead += 1;
        bookingIds.push(...textIds(rows));
        await bookings.add(rows);
      },
      onFailedRead: "stop",
      mayReadAhead: ctx.isCurrent,
      readAhead: CHUNK_READS_AHEAD,
    });
    // A chunk whose read failed ends the step; the chunks before it are still written, and nothing is pruned.
    bookings.flush();
    if (chunksRead === chunks.length) {
      queueStep(gym, label, 0, () => pruneClassBookings(ctx, gymId, instanceIds, bookingIds, queueEmpty));
    }
  });
}
