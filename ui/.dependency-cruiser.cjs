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

module.exports = {
  forbidden: [
    ...floorRules,
    ...servicesRules,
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
