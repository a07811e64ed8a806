import { createServer } from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
// Set by the global setup when no port is given; the test files, started after it, inherit it.
const CHOSEN = 'KORVANE_TEST_BACKEND_CHOSEN_PORT';

export function testInstance() {
  const given = process.env.KORVANE_TEST_BACKEND_PORT;
  const port = Number(given ?? process.env[CHOSEN]);
  return {
    // A port of one's own gets a folder of its own, so two runs never share a cluster.
    dir: path.join(repo, '.local', given ? `test-backend-${port}` : 'test-backend'),
    port,
    pgPort: port + 1,
    script: path.join(repo, 'scripts', 'local-backend'),
    url: `http://127.0.0.1:${port}`,
  };
}

/** A port the system has free now. The cluster listens on its own socket only, so port + 1 needs no check. */
export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => (typeof address === 'object' && address ? resolve(address.port) : reject(new Error('no port'))));
    });
  });
}

/** Without a given port the gateway takes a free one, so two checkouts' runs never meet. */
export async function choosePort(): Promise<void> {
  if (!process.env.KORVANE_TEST_BACKEND_PORT) process.env[CHOSEN] = String(await freePort());
}
