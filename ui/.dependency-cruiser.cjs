// The front-end's floors: a folder imports only from folders below it (or inside itself), and nothing imports in a circle.
// Top to bottom; main.tsx and the kit preview page stand above them all.
const FLOORS = ["shell", "domains", "session", "components", "sync", "backend", "errors", "lib", "i18n", "native"];

const floorRules = FLOORS.slice(1).map((floor, i) => ({
  name: `${floor}-imports-only-downward`,
  severity: "error",
  from: { path: `^src/${floor}/` },
  to: { path: `^src/(${FLOORS.slice(0, i + 1).join("|")}|kit)/|^src/main\\.tsx$` },
}));

module.exports = {
  forbidden: [
    ...floorRules,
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
