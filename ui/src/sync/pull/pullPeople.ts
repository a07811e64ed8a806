/** A gym's people: memberships and the members' profiles, invitation codes and professional-client links. */
import { CHUNK_READS_AHEAD, chunked } from "./fetchAllPages";
import { byGym, failedAs, LOG, pullStep, queueRows, queueStep, readPagesInto, readyToRead, type GymPull } from "./gymPullSteps";
import { writeChunksOverlapped } from "./overlappedChunks";
import { readAllPages, readOnce, textIds } from "./pullContext";
import { bufferPulledRows } from "./pulledRowBuffer";
import { pruneCompleteGymRead, pruneGymMemberships } from "./pullPrunes";
import { inviteCodeWriter, membershipWriter, professionalClientWriter, profileWriter } from "./pullTables";

export async function pullPeople(gym: GymPull): Promise<void> {
  const { ctx, gymId, queueEmpty } = gym;

  // Memberships (paged: a big gym has thousands) and the members' profiles.
  let profileIds: string[] = [];
  await pullStep(ctx, `gym_memberships(${gymId})`, async () => {
    await readyToRead(gym);
    const label = `gym_memberships(${gymId})`;
    const rows = await readPagesInto(gym, label, membershipWriter, byGym(gym, "gym_memberships"));
    if (!rows) return;
    profileIds = textIds(rows, "profile_id");
    // An empty answer never means that everybody left.
    queueStep(gym, label, 0, () => pruneGymMemberships(ctx, gymId, rows, queueEmpty));
  });
  if (profileIds.length > 0) {
    await pullStep(ctx, "member profiles", async () => {
      await readyToRead(gym);
      const missing: string[] = [];
      const failed = failedAs(gym, "pull member profiles");
      const profiles = bufferPulledRows(profileWriter, ctx.write, gym.lane, failed);
      await writeChunksOverlapped({
        chunks: chunked(profileIds),
        read: (chunk) => readOnce(ctx, ctx.client.from("profiles").select("*").in("id", chunk), failed),
        write: async (rows, chunk) => {
          const returned = new Set(textIds(rows));
          missing.push(...chunk.filter((id) => !returned.has(id)));
          await profiles.add(rows);
        },
        onFailedRead: "skip",
        mayReadAhead: ctx.isCurrent,
        readAhead: CHUNK_READS_AHEAD,
      });
      profiles.flush();
      if (missing.length > 0) {
        ctx.logger.warn(`${LOG} ${missing.length} member profile(s) of gym ${gymId} are not readable:`, missing);
      }
    });
  }

  // Invitation codes and professional-client links, every page read, so pruned.
  await pullStep(ctx, `invite_codes(${gymId})`, async () => {
    await readyToRead(gym);
    const rows = await readAllPages(ctx, byGym(gym, "gym_invite_codes"), failedAs(gym, `pull invite_codes(${gymId})`));
    if (!rows) return;
    queueRows(gym, `invite_codes(${gymId})`, inviteCodeWriter, rows, () =>
      pruneCompleteGymRead(ctx, "gym_invite_codes", gymId, rows, queueEmpty),
    );
  });
  await pullStep(ctx, `professional_clients(${gymId})`, async () => {
    await readyToRead(gym);
    const label = `professional_clients(${gymId})`;
    const rows = await readAllPages(ctx, byGym(gym, "professional_clients"), failedAs(gym, `pull ${label}`));
    if (!rows) return;
    queueRows(gym, label, professionalClientWriter, rows, () =>
      pruneCompleteGymRead(ctx, "professional_clients", gymId, rows, queueEmpty),
    );
  });
}
