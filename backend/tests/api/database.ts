// Direct SQL on the test cluster, as its superuser: for rows no client can write (past sessions, class bookings).
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { testInstance } from './instance';

export function sql(text: string): string {
  const instance = testInstance();
  return execFileSync(
    '/usr/lib/postgresql/15/bin/psql',
    ['-X', '-q', '-tA', '-v', 'ON_ERROR_STOP=1', '-h', path.join(instance.dir, 'run'), '-p', String(instance.pgPort),
     '-U', 'postgres', '-d', 'korvane', '-c', text],
    { encoding: 'utf8' },
  ).trim();
}
