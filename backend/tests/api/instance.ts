import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

export function testInstance() {
  const port = Number(process.env.KORVANE_TEST_BACKEND_PORT ?? 54331);
  return {
    // A port of one's own gets a folder of its own, so two runs never share a cluster.
    dir: path.join(repo, '.local', process.env.KORVANE_TEST_BACKEND_PORT ? `test-backend-${port}` : 'test-backend'),
    port,
    pgPort: port + 1,
    script: path.join(repo, 'scripts', 'local-backend'),
    url: `http://127.0.0.1:${port}`,
  };
}
