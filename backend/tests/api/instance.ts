import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

export function testInstance() {
  const port = Number(process.env.KORVANE_TEST_BACKEND_PORT ?? 54331);
  return {
    dir: path.join(repo, '.local', 'test-backend'),
    port,
    pgPort: port + 1,
    script: path.join(repo, 'scripts', 'local-backend'),
    url: `http://127.0.0.1:${port}`,
  };
}
