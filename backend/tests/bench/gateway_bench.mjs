// Rows per second through the gateway for a 10,000-row upsert and a paged 10,000-row read,
// next to the same work straight over libpq, against one throw-away cluster.
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import path from 'node:path';

const [dir, port, pgPort, directTool] = process.argv.slice(2);
const rows = 10_000;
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
const gymId = await call('POST', '/rest/v1/rpc/create_gym', { p_name: `Bench ${randomUUID().slice(0, 6)}` }, token);

const batch = Array.from({ length: rows }, (_, i) => ({
  id: randomUUID(), gym_id: gymId, name: `Gateway ${i}`, day_of_week: 1, start_time: '08:00', duration_min: 60, is_active: true, class_type: 'group',
}));
const columns = Object.keys(batch[0]).map((c) => `"${c}"`).join(',');
let t = performance.now();
await call('POST', `/rest/v1/gym_class_templates?columns=${encodeURIComponent(columns)}`, batch, token, { Prefer: 'resolution=merge-duplicates,return=minimal' });
const gatewayUpsert = (performance.now() - t) / 1000;

t = performance.now();
let read = 0;
for (let offset = 0; offset < rows; offset += 1000) {
  const page = await call('GET', `/rest/v1/gym_class_templates?select=*&gym_id=eq.${gymId}&order=id.asc&offset=${offset}&limit=1000`, undefined, token);
  read += page.length;
}
const gatewayRead = (performance.now() - t) / 1000;
if (read !== rows) throw new Error(`read ${read} rows, expected ${rows}`);

// The direct run writes its own 10,000 rows into a second gym so both reads page over the same amount.
const directGym = await call('POST', '/rest/v1/rpc/create_gym', { p_name: `Bench direct ${randomUUID().slice(0, 6)}` }, token);
const conninfo = `host=${path.join(dir, 'run')} port=${pgPort} dbname=korvane user=authenticator`;
const direct = JSON.parse(execFileSync(directTool, [conninfo, directGym, session.user.id, String(rows)], { encoding: 'utf8' }));

const rate = (s) => Math.round(rows / s);
const line = (label, gw, db) =>
  console.log(`${label.padEnd(22)} gateway ${String(rate(gw)).padStart(8)} rows/s   libpq ${String(rate(db)).padStart(8)} rows/s   gateway/libpq ${(rate(gw) / rate(db)).toFixed(2)}`);
line('upsert 10,000 rows', gatewayUpsert, direct.upsert_seconds);
line('paged read 10,000 rows', gatewayRead, direct.read_seconds);
