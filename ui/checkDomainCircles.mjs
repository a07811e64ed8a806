// Domains may use each other, but one way only: fails when two domain folders import each other, directly or around a ring.
import { execFileSync } from "node:child_process";

const cruise = JSON.parse(
  execFileSync("npx", ["depcruise", "src", "--config", ".dependency-cruiser.cjs", "--output-type", "json"], {
    encoding: "utf8",
    maxBuffer: 64 * 1024 * 1024,
  }),
);
const domainOf = (path) => /^src\/domains\/([^/]+)\//.exec(path)?.[1] ?? null;
const uses = new Map();
for (const module of cruise.modules) {
  const from = domainOf(module.source);
  if (from === null) continue;
  for (const dependency of module.dependencies) {
    const to = domainOf(dependency.resolved);
    if (to === null || to === from) continue;
    if (!uses.has(from)) uses.set(from, new Map());
    if (!uses.get(from).has(to)) uses.get(from).set(to, `${module.source} → ${dependency.resolved}`);
  }
}

// Depth-first search for a ring of domains; reports the imports that close it.
const state = new Map();
const path = [];
let ring = null;
function visit(domain) {
  state.set(domain, "open");
  path.push(domain);
  for (const next of uses.get(domain)?.keys() ?? []) {
    if (ring) return;
    if (state.get(next) === "open") ring = [...path.slice(path.indexOf(next)), next];
    else if (!state.has(next)) visit(next);
  }
  path.pop();
  state.set(domain, "done");
}
for (const domain of uses.keys()) if (!ring && !state.has(domain)) visit(domain);

if (ring) {
  console.error(`domains import each other in a circle: ${ring.join(" → ")}`);
  for (let i = 0; i + 1 < ring.length; i++) console.error(`  ${uses.get(ring[i]).get(ring[i + 1])}`);
  process.exit(1);
}
console.log(`domains import one way only (${uses.size} domains with imports)`);
