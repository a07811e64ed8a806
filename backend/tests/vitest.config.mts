// Run from ui/: npx vitest run --config ../backend/tests/vitest.config.mts
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));
const uiModules = path.resolve(here, '../../ui/node_modules');

export default {
  root: here,
  resolve: {
    alias: {
      '@supabase/supabase-js': path.join(uiModules, '@supabase/supabase-js'),
    },
  },
  test: {
    include: ['api/**/*.test.ts'],
    environment: 'node',
    globals: true,
    globalSetup: [path.join(here, 'api/global-setup.ts')],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 120_000,
  },
};
