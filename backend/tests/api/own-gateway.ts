// A second gateway on the test cluster, with flags of its own (a small cap, short deadlines), for one test.
import { spawn } from 'node:child_process';
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { freePort, testInstance } from './instance';

export async function ownGateway(flags: string[] = []) {
  const instance = testInstance();
  const port = await freePort();
  const gateway = spawn(path.join(instance.dir, '../../build/bin/korvane-backend'), [
    '--port', String(port),
    '--db', `host=${path.join(instance.dir, 'run')} port=${instance.pgPort} dbname=korvane user=authenticator`,
    '--env', path.join(instance.dir, 'backend.env'),
    ...flags,
  ], { stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}`;
  let up = false;
  for (let i = 0; i < 100 && !up; i++) {
    up = await fetch(`${url}/health`).then((r) => r.ok, () => false);
    if (!up) await new Promise((r) => setTimeout(r, 100));
  }
  if (!up) {
    gateway.kill();
    throw new Error(`the gateway on port ${port} did not answer`);
  }
  return {
    url,
    port,
    /** How many threads the gateway runs now: one per open connection, and a few of its own. */
    threads: () => readdirSync(`/proc/${gateway.pid}/task`).length,
    stop: () => gateway.kill(),
  };
}
