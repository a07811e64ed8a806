// Rows per second through the gateway for a 10,000-row upsert and a paged 10,000-row read,
// next to the same work straight over libpq, against one throw-away cluster.
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import path from 'node:path';

const [dir, port, pgPort, directTool, httpTool] = process.argv.slice(2);
const rows = 10_000;
// One pass alone varies by a fifth either way even on a quiet machine: each figure is the median of several, the
// passes alternate sides so drift hits both, and each side's first use (cold caches in the pool's connections, in
// the database's and in the client) is not counted.
const passes = 9;
const url = `http://127.0.0.1:${port}`;
const env = Object.fromEntries(
  readFileSync(path.join(dir, 'backend.env'), 'utf8').split('\n').filter(Boolean).map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]),
);
const headers = (token) => ({ apikey: env.BACKEND_ANON_KEY, Authorization: `Bearer ${token ?? env.BACKEND_ANON_KEY}`, 'Content-Type': 'application/json' });

async function call(method, route, body, token, extra = {}) {
  const res = await fetch(`${url}${route}`, { method, headers: { ...headers(token), ...extra }, body: body && JSON.stringify(body) });
  if (!res.ok) throw new Error(`${method} ${route}: ${res.status} ${await res.text()}`);
  const text = await res.text();
  return text ? JSON.parse(text) : null;
}

const session = await call('POST', '/auth/v1/signup', { email: `bench-${randomUUID().slice(0, 8)}@example.test`, password: 'bench-password' });
const token = session.access_token;
const newGym = (name) => call('POST', '/rest/v1/rpc/create_gym', { p_name: `${name} ${randomUUID().slice(0, 6)}` }, token);
const conninfo = `host=${path.join(dir, 'run')} port=${pgPort} dbname=korvane user=authenticator`;
const direct = (mode, gym, ...rest) =>
  JSON.parse(execFileSync(directTool, [mode, conninfo, gym, session.user.id, String(rows), ...rest], { encoding: 'utf8' })).seconds;

const columns = ['id', 'gym_id', 'name', 'day_of_week', 'start_time', 'duration_min', 'is_active', 'class_type'].map((c) => `"${c}"`).join(',');
async function gatewayUpsert(gym) {
  const batch = Array.from({ length: rows }, (_, i) => ({
    id: randomUUID(), gym_id: gym, name: `Gateway ${i}`, day_of_week: 1, start_time: '08:00', duration_min: 60, is_active: true, class_type: 'group',
  }));
  const t = performance.now();
  await call('POST', `/rest/v1/gym_class_templates?columns=${encodeURIComponent(columns)}`, batch, token, { Prefer: 'resolution=merge-duplicates,return=minimal' });
  return (performance.now() - t) / 1000;
}

// Each side's first upsert, untimed, fills the gym its reads page over.
const gatewayGym = await newGym('Bench');
const directGym = await newGym('Bench direct');
await gatewayUpsert(gatewayGym);
direct('upsert', directGym);

// Right after the writes the table's statistics still describe it empty, so which plan a read got depended on when
// autovacuum happened to run, and the two sides could page differently; both read settled rows.
execFileSync('/usr/lib/postgresql/15/bin/psql', ['-X', '-q', '-h', path.join(dir, 'run'), '-p', pgPort, '-U', 'postgres', '-d', 'korvane',
  '-c', 'VACUUM (ANALYZE) public.gym_class_templates']);

async function nodeReadPass() {
  const t = performance.now();
  let read = 0;
  for (let offset = 0; offset < rows; offset += 1000) {
    const page = await call('GET', `/rest/v1/gym_class_templates?select=*&gym_id=eq.${gatewayGym}&order=id.asc&offset=${offset}&limit=1000`, undefined, token);
    read += page.length;
  }
  if (read !== rows) throw new Error(`read ${read} rows, expected ${rows}`);
  return (performance.now() - t) / 1000;
}

// The read's ratio is taken between two native clients that both receive the answer's JSON text (each tool warms
// its connection with a pass of its own first). The same pages read through Node's fetch and parsed are shown
// beside it: that client's own cost per 400 kB page is about the gateway's.
await nodeReadPass();
const reads = { gateway: [], libpq: [], node: [] };
for (let i = 0; i < passes; i++) {
  reads.node.push(await nodeReadPass());
  reads.gateway.push(JSON.parse(execFileSync(httpTool, [port, env.BACKEND_ANON_KEY, token, gatewayGym, String(rows), '1'], { encoding: 'utf8' })).seconds[0]);
  reads.libpq.push(direct('read', directGym, '1')[0]);
}

// The timed upserts come after the reads, which so page over the two read gyms' rows only; each writes fresh rows
// into a gym of its own.
const upserts = { gateway: [], libpq: [] };
for (let i = 0; i < passes; i++) {
  upserts.gateway.push(await gatewayUpsert(await newGym('Bench upsert')));
  upserts.libpq.push(direct('upsert', await newGym('Bench direct upsert'))[0]);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const rate = (s) => Math.round(rows / s);
function line(label, gateway, libpq) {
  const ratios = gateway.map((g, i) => libpq[i] / g).sort((a, b) => a - b);
  console.log(`${label.padEnd(30)} gateway ${String(rate(median(gateway))).padStart(8)} rows/s   libpq ${String(rate(median(libpq))).padStart(8)} rows/s` +
    `   gateway/libpq ${(median(libpq) / median(gateway)).toFixed(2)}   (median of ${passes}; per pass ${ratios[0].toFixed(2)}-${ratios.at(-1).toFixed(2)})`);
}
line('upsert 10,000 rows', upserts.gateway, upserts.libpq);
line('paged read 10,000 rows', reads.gateway, reads.libpq);
line('  the same through Node fetch', reads.node, reads.libpq);
