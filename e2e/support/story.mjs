// The app runs of one story, each on folders of its own: all of them are closed and the story's backend removed
// after its last test, also when a test failed half-way through opening one.
import { after } from "node:test";

import { removeFolders, startDriver, userFolders } from "./app-session.mjs";

async function close(run) {
  await run.browser?.deleteSession().catch(() => {});
  await run.driver?.stop();
  removeFolders(run.folders);
}

/** Call inside a describe; `backend` (if any) is removed once every run is closed. */
export function appRuns(backend) {
  const open = new Set();
  after(async () => {
    try {
      for (const run of open) await close(run);
    } finally {
      backend?.remove();
    }
  });
  return {
    /** A fresh app; `folders` when something else (a desktop bus) already lives in them. `restart()` closes and reopens it. */
    async open(folders = userFolders()) {
      const run = { folders };
      open.add(run);
      run.driver = await startDriver(folders);
      run.browser = await run.driver.open();
      run.restart = async () => {
        await run.browser.deleteSession();
        run.browser = await run.driver.open();
        return run.browser;
      };
      return run;
    },
    async close(run) {
      open.delete(run);
      await close(run);
    },
  };
}
