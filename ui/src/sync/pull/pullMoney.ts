/** A gym's money: finance categories, finance entries and dues plans. */
import { upsertDuesBillingRows } from "../queue/duesRpc";
import { isDuesRpcQueueConfirmedEmpty } from "../queue/rpcQueue";
import { byGym, failedAs, pullStep, queueRows, queueStep, readPagesInto, readyToRead, type GymPull } from "./gymPullSteps";
import { readAllPages } from "./pullContext";
import { writePulledRows } from "./pulledRows";
import { pruneCompleteGymRead, pruneFinanceCategories } from "./pullPrunes";
import { financeCategoryWriter, financeWriter, memberBillingWriter } from "./pullTables";

export async function pullMoney(gym: GymPull): Promise<void> {
  const { ctx, gymId, queueEmpty } = gym;

  // Finance categories: paged and pruned like the templates.
  await pullStep(ctx, `finance_categories(${gymId})`, async () => {
    await readyToRead(gym);
    const label = `finance_categories(${gymId})`;
    const rows = await readAllPages(ctx, byGym(gym, "finance_categories"), failedAs(gym, `pull ${label}`));
    if (!rows) return;
    queueRows(gym, label, financeCategoryWriter, rows, () => pruneFinanceCategories(ctx, gymId, rows, queueEmpty));
  });

  // Finance entries: paged, pruned once every page has come.
  await pullStep(ctx, `gym_finances(${gymId})`, async () => {
    await readyToRead(gym);
    const label = `gym_finances(${gymId})`;
    const rows = await readPagesInto(gym, label, financeWriter, byGym(gym, "gym_finances"));
    if (!rows) return;
    queueStep(gym, label, 0, () => pruneCompleteGymRead(ctx, "gym_finances", gymId, rows, queueEmpty));
  });

  // Dues plans: held back while a queued payment has moved a paid-through day locally.
  await pullStep(ctx, `gym_member_billing(${gymId})`, async () => {
    await readyToRead(gym);
    const label = `gym_member_billing(${gymId})`;
    const rows = await readAllPages(ctx, byGym(gym, "gym_member_billing"), failedAs(gym, `pull ${label}`));
    if (!rows) return;
    queueStep(gym, label, rows.length, async () => {
      const written = await upsertDuesBillingRows({
        rows: [rows],
        queueConfirmedEmpty: await isDuesRpcQueueConfirmedEmpty(),
        upsert: (batch) => writePulledRows(memberBillingWriter, batch, ctx.write),
      });
      // Plans held back from the server's answer are not judged by it either.
      if (written > 0) await pruneCompleteGymRead(ctx, "gym_member_billing", gymId, rows, queueEmpty);
    });
  });
}
