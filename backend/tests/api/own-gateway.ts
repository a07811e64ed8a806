// A second gateway on the suite's cluster, started with flags of a test's own (a small cap, short deadlines,
// limits low enough to reach).
import { spawn, type ChildProcess } from 'node:child_process';
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { freePort, testInstance } from './instance';
import { eventually } from './live-client';

export interface OwnGateway {
  url: string;
  port: number;
  /** How many threads the gateway runs now: one per open connection, and a few of its own. */
  threads(): number;
  stop(): Promise<void>;
}

export async function startOwnGateway(flags: string[] = []): Promise<OwnGateway> {
  const instance = testInstance();
  const port = await freePort();
  const binary = path.resolve(instance.script, '../../build/bin/korvane-backend');
  const conninfo = `host=${path.join(instance.dir, 'run')} port=${instance.pgPort} dbname=korvane user=authenticator`;
  const child: ChildProcess = spawn(
    binary,
    ['--port', String(port), '--db', conninfo, '--env', path.join(instance.dir, 'backend.env'), ...flags],
    { stdio: 'ignore' },
  );
  const url = `http://127.0.0.1:${port}`;
  let exited = false;
  child.once('exit', () => (exited = true));
  await eventually(async () => {
    if (exited) throw new Error('the gateway stopped at start');
    return (await fetch(`${url}/health`).catch(() => undefined))?.ok;
  }, 'the second gateway to answer');
  return {
    url,
    port,
    threads: () => readdirSync(`/proc/${child.pid}/task`).length,
    stop: () =>
      new Promise<void>((resolve) => {
        if (exited) return resolve();
        child.once('exit', () => resolve());
        child.kill('SIGTERM');
      }),
  };
}
