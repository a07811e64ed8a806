import { afterAll, beforeAll } from "vitest";
import { resetInvokeTransport, setInvokeTransport, type InvokeTransport } from "../src/native/invoke";
import { __resetDatabaseForTests } from "../src/lib/db/database";
import { __resetInitializationForTests } from "../src/lib/db/initialize";
import { __resetSchemaDriftForTests } from "../src/lib/db/schemaDrift";
import { startSqlDriver, type SqlDriver, type SqlDriverOptions } from "./sqlDriver";

export function resetLocalDatabaseModules(): void {
  __resetDatabaseForTests();
  __resetInitializationForTests();
  __resetSchemaDriftForTests();
}

export interface LocalDatabaseFixture {
  driver(): SqlDriver;
  /** Routes invokes through `wrap(driver)` instead of the driver itself. */
  route(wrap: (driver: SqlDriver) => InvokeTransport): void;
}

/** One fresh database (own config folder, own driver process) for the calling test file. */
export function useFreshLocalDatabase(options: SqlDriverOptions = {}): LocalDatabaseFixture {
  let driver: SqlDriver | undefined;
  beforeAll(async () => {
    driver = await startSqlDriver(options);
    setInvokeTransport(driver);
    resetLocalDatabaseModules();
  });
  afterAll(async () => {
    resetInvokeTransport();
    resetLocalDatabaseModules();
    await driver?.stop();
  });
  const current = () => {
    if (!driver) throw new Error("SQL driver not started");
    return driver;
  };
  return {
    driver: current,
    route: (wrap) => setInvokeTransport(wrap(current())),
  };
}
