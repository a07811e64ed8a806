// Fresh accounts (four, then eight: as many as the pool has connections), each with 4,000 rows of its own, keep
// two heavy embedded reads (15 sibling embeds, each sorted) in flight at all times. Another gym's simple read is
// timed alone and then under the attack, in the same run; every one of its requests must be answered, and its p99
// stay within 2x of alone. The attack runs on a thread of its own, so taking in its answers does not slow the timed
// reads' event loop.
import { randomUUID } from 'node:crypto';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';

const OWN_ROWS = 4000;
const READS_EACH = 2;
const SIBLINGS = 15;

function quantiles(latencies) {
  const sorted = [...latencies].sort((x, y) => x - y);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
  return { p50: at(0.5), p99: at(0.99) };
}

const siblings = Array.from({ length: SIBLINGS }, (_, i) => `s${i}:finance_categories(name,sort_order,id,created_at)`).join(',');
const sorts = Array.from({ length: SIBLINGS }, (_, i) => `gyms.s${i}.order=name.desc`).join('&');
const heavyRoute = (a, limit) => `/rest/v1/finance_categories?select=${encodeURIComponent(`name,gyms(${siblings})`)}&${sorts}`
  + `&gym_id=eq.${a.gymId}&limit=${limit}`;

async function newAccount({ call, password }, label) {
  const session = await call('POST', '/auth/v1/signup', { email: `${label}-${randomUUID().slice(0, 8)}@example.test`, password });
  const gymId = await call('POST', '/rest/v1/rpc/create_gym', { p_name: `${label} ${randomUUID().slice(0, 6)}` }, session.access_token);
  return { token: session.access_token, gymId };
}

async function withOwnRows(deps, label) {
  const a = await newAccount(deps, label);
  const rows = Array.from({ length: OWN_ROWS }, (_, n) => ({ gym_id: a.gymId, name: `c${n}`, type: 'expense', sort_order: n }));
  await deps.call('POST', '/rest/v1/finance_categories', rows, a.token, { Prefer: 'return=minimal' });
  return a;
}

// As many top rows as the read-cost limit lets through.
async function heaviestLimit({ url, headers }, a) {
  let low = 1;
  let high = 1000;
  while (low < high) {
    const mid = Math.ceil((low + high) / 2);
    const res = await fetch(`${url}${heavyRoute(a, mid)}`, { headers: headers(a.token) });
    await res.arrayBuffer();
    if (res.status === 200) low = mid;
    else high = mid - 1;
  }
  return low;
}

/** A fresh account with rows of its own, and the path of its heaviest read of them that the limits allow. */
export async function heavyReader(deps, label) {
  const a = await withOwnRows(deps, label);
  return { route: heavyRoute(a, await heaviestLimit(deps, a)), headers: deps.headers(a.token) };
}

export async function heavyAccounts({ accounts, url, headers, call, seconds, password }) {
  const account = (label) => newAccount({ call, password }, label);

  // Another gym: a simple read of its own classes, one after another, for `seconds`.
  const other = await account('other-gym');
  await call('POST', '/rest/v1/gym_class_templates', Array.from({ length: 50 }, (_, i) => ({
    gym_id: other.gymId, name: `Class ${i}`, day_of_week: i % 7, start_time: '09:00', duration_min: 45, is_active: true, class_type: 'group',
  })), other.token, { Prefer: 'return=minimal' });
  const simpleRead = `${url}/rest/v1/gym_class_templates?select=*&gym_id=eq.${other.gymId}&order=id.asc&limit=50`;
  const measure = async () => {
    const latencies = [];
    let unanswered = 0;
    for (const until = performance.now() + seconds * 1000; performance.now() < until;) {
      const t = performance.now();
      try {
        const res = await fetch(simpleRead, { headers: headers(other.token) });
        await res.arrayBuffer();
        if (res.ok) latencies.push(performance.now() - t);
        else unanswered++;
      } catch {
        unanswered++;
      }
    }
    return { ...quantiles(latencies), answered: latencies.length, unanswered };
  };
  const alone = await measure();

  const heavy = await Promise.all(Array.from({ length: accounts }, (_, i) => withOwnRows({ call, password }, `heavy-${i}`)));
  const route = (a, limit) => `${url}${heavyRoute(a, limit)}`;
  const low = await heaviestLimit({ url, headers }, heavy[0]);

  const attack = new Worker(new URL(import.meta.url), {
    workerData: { reads: heavy.flatMap((a) => Array(READS_EACH).fill({ url: route(a, low), headers: headers(a.token) })) },
  });
  await new Promise((resolve) => attack.once('message', resolve));
  const attacked = await measure();
  attack.postMessage('stop');
  const statuses = await new Promise((resolve) => attack.once('message', resolve));

  const fmt = (v) => v.toFixed(1).padStart(8);
  const line = (label, r) => console.log(`${label.padEnd(26)} p50 ${fmt(r.p50)} ms   p99 ${fmt(r.p99)} ms   answered ${r.answered}, unanswered ${r.unanswered}`);
  const name = `${accounts === 4 ? 'four' : accounts === 8 ? 'eight' : accounts}-heavy-accounts`;
  console.log(`${name.replaceAll('-', ' ')}: ${accounts} x ${OWN_ROWS} own rows, ${READS_EACH} reads each at a time of ${low} rows`
    + ` with ${SIBLINGS} sorted sibling embeds (answers: ${Object.entries(statuses).map(([s, n]) => `${n} x ${s}`).join(', ')})`);
  line('another gym alone', alone);
  line('another gym under attack', attacked);
  console.log(`${name} p99 ratio (under/alone) ${(attacked.p99 / alone.p99).toFixed(2)}   goal within 2x, `
    + `${attacked.unanswered === 0 ? 'every request answered' : `${attacked.unanswered} unanswered`}`);
}

// The attacking thread: each read in a loop of its own until told to stop, then the answers' statuses.
if (!isMainThread && workerData?.reads) {
  let stopped = false;
  const statuses = {};
  parentPort.on('message', () => { stopped = true; });
  const loops = workerData.reads.map(async (read) => {
    while (!stopped) {
      const status = await fetch(read.url, { headers: read.headers })
        .then(async (r) => (await r.arrayBuffer(), r.status)).catch(() => 'dropped');
      statuses[status] = (statuses[status] ?? 0) + 1;
    }
  });
  parentPort.postMessage('started');
  await Promise.all(loops);
  parentPort.postMessage(statuses);
  parentPort.close();
}
