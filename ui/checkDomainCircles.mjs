// Domains may use each other, but one way only: fails when two domain folders import each other, directly or around a ring.
// The same holds for the areas inside a domain (the sub-folders of domains/services), and for the directions servicesAreas.cjs allows.
import { execFileSync } from "node:child_process";
import servicesAreas from "./servicesAreas.cjs";

const cruise = JSON.parse(
  execFileSync("npx", ["depcruise", "src", "--config", ".dependency-cruiser.cjs", "--output-type", "json"], {
    encoding: "utf8",
    maxBuffer: 64 * 1024 * 1024,
  }),
);

/** Which group imports which, keeping the first import seen for each pair. */
function usesBetween(groupOf) {
  const uses = new Map();
  for (const module of cruise.modules) {
    const from = groupOf(module.source);
    if (from === null) continue;
    for (const dependency of module.dependencies) {
      const to = groupOf(dependency.resolved);
      if (to === null || to === from) continue;
      if (!uses.has(from)) uses.set(from, new Map());
      if (!uses.get(from).has(to)) uses.get(from).set(to, `${module.source} → ${dependency.resolved}`);
    }
  }
  return uses;
}

/** Depth-first search for a ring of groups; gives the groups that close it, or null. */
function findRing(uses) {
  const state = new Map();
  const path = [];
  let ring = null;
  function visit(group) {
    state.set(group, "open");
    path.push(group);
    for (const next of uses.get(group)?.keys() ?? []) {
      if (ring) return;
      if (state.get(next) === "open") ring = [...path.slice(path.indexOf(next)), next];
      else if (!state.has(next)) visit(next);
    }
    path.pop();
    state.set(group, "done");
  }
  for (const group of uses.keys()) if (!ring && !state.has(group)) visit(group);
  return ring;
}

function failOnRing(uses, what) {
  const ring = findRing(uses);
  if (!ring) return;
  console.error(`${what} import each other in a circle: ${ring.join(" → ")}`);
  for (let i = 0; i + 1 < ring.length; i++) console.error(`  ${uses.get(ring[i]).get(ring[i + 1])}`);
  return ring;
}

function servicesAreasText() {
  return Object.entries(servicesAreas)
    .map(([area, { mayImport }]) => {
      const allowed = Object.entries(mayImport);
      return `  services/${area} may import the frame${allowed.length ? ` and ${allowed.map(([to, why]) => `${to} (${why})`).join(", ")}` : " only"}`;
    })
    .join("\n");
}

let failed = false;

const domainUses = usesBetween((path) => /^src\/domains\/([^/]+)\//.exec(path)?.[1] ?? null);
if (failOnRing(domainUses, "domains")) failed = true;
else console.log(`domains import one way only (${domainUses.size} domains with imports)`);

// Areas are keyed domain/area; the files at a domain's root (its frame) belong to no area.
const areaUses = usesBetween((path) => {
  const match = /^src\/domains\/([^/]+)\/([^/]+)\//.exec(path);
  return match ? `${match[1]}/${match[2]}` : null;
});
const allowedUses = new Map(
  Object.entries(servicesAreas).map(([area, { mayImport }]) => [
    `services/${area}`,
    new Map(Object.keys(mayImport).map((to) => [`services/${to}`, `servicesAreas.cjs: ${area} may import ${to}`])),
  ]),
);
const allowedRing = failOnRing(allowedUses, "servicesAreas.cjs lets areas");
const actualRing = failOnRing(areaUses, "areas of a domain");
if (allowedRing || actualRing) {
  console.error(`each services area reaches another one way only, the rest through the frame at the root of domains/services:\n${servicesAreasText()}`);
  failed = true;
} else {
  const lines = [...areaUses].map(([from, to]) => `${from} → ${[...to.keys()].join(", ")}`);
  console.log(`domain areas import one way only (${lines.join("; ") || "no area imports another"})`);
}

if (failed) process.exit(1);
