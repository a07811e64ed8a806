// The front-end's floors: a folder imports only from folders below it (or inside itself), and nothing imports in a circle.
// Top to bottom; main.tsx and the kit preview page stand above them all.
const FLOORS = ["shell", "domains", "session", "components", "sync", "backend", "errors", "lib", "i18n", "native"];

const floorRules = FLOORS.slice(1).map((floor, i) => ({
  name: `${floor}-imports-only-downward`,
  severity: "error",
  from: { path: `^src/${floor}/` },
  to: { path: `^src/(${FLOORS.slice(0, i + 1).join("|")}|kit)/|^src/main\\.tsx$` },
}));

// Inside domains/services: the frame at the folder's root, and one folder per area (see servicesAreas.cjs).
// Screens and dialogs (*.tsx) call the store; servicesStore.ts composes the areas' rules and writes (*.ts); those stand
// on the frame's model, snapshot and shared rules. An area reaches another area only where servicesAreas.cjs allows it.
const SERVICES_AREAS = require("./servicesAreas.cjs");
const SERVICES = "^src/domains/services/";
const AREAS = Object.keys(SERVICES_AREAS);
const STORE = `${SERVICES}(servicesStore|useServicesSnapshot)\\.ts$`;

function mayImportText(area) {
  const allowed = Object.entries(SERVICES_AREAS[area].mayImport);
  if (allowed.length === 0) return `services/${area} may import the services frame and no other area`;
  return `services/${area} may import the services frame and ${allowed.map(([to, why]) => `${to} (${why})`).join(", ")}`;
}

const servicesAreaRules = AREAS.flatMap((area) => {
  const allowed = Object.keys(SERVICES_AREAS[area].mayImport);
  const forbidden = AREAS.filter((other) => other !== area && !allowed.includes(other));
  if (forbidden.length === 0) return [];
  return [
    {
      name: `services-${area}-imports-${allowed.length ? `only-${allowed.join("-")}` : "no-other-area"}`,
      comment: `${mayImportText(area)}; never ${forbidden.join(", ")}. Move a rule two areas need into the frame.`,
      severity: "error",
      from: { path: `${SERVICES}${area}/` },
      to: { path: `${SERVICES}(${forbidden.join("|")})/` },
    },
  ];
});

const servicesRules = [
  ...servicesAreaRules,
  {
    name: "services-folders-are-known-areas",
    comment: `A folder under domains/services is one of its areas (${AREAS.join(", ")}); add a new one to servicesAreas.cjs with what it may import.`,
    severity: "error",
    from: { path: `${SERVICES}[^/]+/`, pathNot: `${SERVICES}(${AREAS.join("|")})/` },
    to: {},
  },
  {
    name: "services-frame-imports-no-area",
    comment:
      "The services frame (the files at the root of domains/services) sits below every area: only servicesStore.ts, which composes the areas' writes, and the frame's own tests import an area.",
    severity: "error",
    from: { path: `${SERVICES}[^/]+$`, pathNot: `${SERVICES}(servicesStore\\.ts|[^/]+\\.test\\.tsx?)$` },
    to: { path: `${SERVICES}[^/]+/` },
  },
  {
    name: "services-rules-and-writes-import-no-screen",
    comment: "A services rule, read, draft or write (*.ts) imports no screen or dialog (*.tsx): screens stand above the store, rules and writes below it.",
    severity: "error",
    from: { path: `${SERVICES}.+\\.ts$`, pathNot: "\\.test\\.ts$" },
    to: { path: `${SERVICES}.+\\.tsx$` },
  },
  {
    name: "services-rules-and-writes-below-the-store",
    comment:
      "servicesStore.ts composes the services rules and writes, so they take what they need as arguments (servicesWriteDeps) and never import the store or useServicesSnapshot; only screens and dialogs do.",
    severity: "error",
    from: { path: `${SERVICES}.+\\.ts$`, pathNot: `${STORE}|\\.test\\.ts$` },
    to: { path: STORE },
  },
  {
    name: "services-snapshot-fixture-only-in-tests",
    comment: "snapshotFixture.ts builds snapshots for the services tests only.",
    severity: "error",
    from: { pathNot: "\\.test\\.tsx?$" },
    to: { path: `${SERVICES}snapshotFixture\\.ts$` },
  },
];

// Inside sync: one folder per stage, top to bottom; a stage imports only the stages below it and the shared types at
// the folder's root (the engine's types, queued-call types, failure text), which import no stage. The pull and the push
// stand side by side and never import each other. Tests may drive a higher stage to show what their module does to it.
const SYNC = "^src/sync/";
const SYNC_STAGES = [
  ["status", "what screens see of synchronisation and the actions users take on it"],
  ["engine", "the cycle, its scheduler and the sync service that wires the stages together"],
  ["pull|push", "the server's rows into the mirror, and pending rows out to the server"],
  ["queue", "the queue of server-function calls and the rows their optimistic writes hold"],
];
const stageNames = SYNC_STAGES.flatMap(([names]) => names.split("|"));

const syncRules = [
  ...SYNC_STAGES.flatMap(([names, what], level) =>
    names.split("|").flatMap((stage) => {
      const below = SYNC_STAGES.slice(level + 1).flatMap(([n]) => n.split("|"));
      const forbidden = stageNames.filter((other) => other !== stage && !below.includes(other));
      if (forbidden.length === 0) return [];
      return {
        name: `sync-${stage}-imports-only-lower-stages`,
        comment: `sync/${stage} (${what}) may import ${below.length ? below.map((b) => `sync/${b}`).join(", ") + " and " : ""}the shared types at the root of sync; never ${forbidden.map((f) => `sync/${f}`).join(", ")}.`,
        severity: "error",
        from: { path: `${SYNC}${stage}/`, pathNot: "\\.test\\.tsx?$" },
        to: { path: `${SYNC}(${forbidden.join("|")})/` },
      };
    }),
  ),
  {
    name: "sync-shared-types-import-no-stage",
    comment: "The files at the root of sync are the types and texts every stage shares; they import no stage.",
    severity: "error",
    from: { path: `${SYNC}[^/]+$`, pathNot: "\\.test\\.tsx?$" },
    to: { path: `${SYNC}[^/]+/` },
  },
  {
    name: "sync-folders-are-known-stages",
    comment: `A folder under sync is one of its stages (${stageNames.join(", ")}); a new one takes its place in SYNC_STAGES.`,
    severity: "error",
    from: { path: `${SYNC}[^/]+/`, pathNot: `${SYNC}(${stageNames.join("|")})/` },
    to: {},
  },
];

module.exports = {
  forbidden: [
    ...floorRules,
    ...servicesRules,
    ...syncRules,
    {
      name: "shell-not-into-the-entry-points",
      severity: "error",
      from: { path: "^src/shell/" },
      to: { path: "^src/(kit/|main\\.tsx$)" },
    },
    {
      name: "no-circles",
      comment: "Modules never import in a circle; domains use each other's stores one way only.",
      severity: "error",
      from: {},
      to: { circular: true },
    },
    {
      name: "fixtures-only-in-tests",
      severity: "error",
      from: { pathNot: "\\.test\\.tsx?$|^test/|^bench/" },
      to: { path: "^test/" },
    },
  ],
  options: {
    tsConfig: { fileName: "tsconfig.json" },
    tsPreCompilationDeps: true,
    doNotFollow: { path: "node_modules" },
    exclude: { path: "node_modules" },
  },
};
