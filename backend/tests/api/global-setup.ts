// A throw-away cluster and gateway for the API tests, apart from the dev instance.
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { choosePort, testInstance } from './instance';

function localBackend(command: string): void {
  const instance = testInstance();
  execFileSync(instance.script, [command], {
    stdio: 'inherit',
    env: {
      ...process.env,
      KORVANE_BACKEND_DIR: instance.dir,
      KORVANE_BACKEND_PORT: String(instance.port),
      KORVANE_PG_PORT: String(instance.pgPort),
      KORVANE_PG_FAST: '1',
      // The suite signs up hundreds of users from one address within a minute or two.
      KORVANE_BACKEND_FLAGS: '--enable-fault-switch --signups-per-address 100000 --signups-overall 100000',
    },
  });
}

export async function setup(): Promise<void> {
  await choosePort();
  localBackend('stop');
  rmSync(testInstance().dir, { recursive: true, force: true });
  localBackend('start');
}

export function teardown(): void {
  localBackend('stop');
  rmSync(testInstance().dir, { recursive: true, force: true });
}
