// Another gym's mixed load alone and then under one attack, in the same run, and whether each of its requests
// was answered.
const fmt = (v) => v.toFixed(1).padStart(8);

export async function measureUnderAttack(start, run) {
  const alone = await run();
  const attack = start();
  // The attack's first sockets are in place before the gym's load is measured beside it.
  await new Promise((r) => setTimeout(r, 1000));
  const under = await run();
  const summary = await attack.stop();
  const answered = (r) => (r.failures === 0 ? 'every request answered' : `${r.failures} requests unanswered`);
  return {
    alone,
    under,
    report() {
      console.log(`attack: ${attack.label} (${summary})`);
      const line = (label, r) => console.log(`  ${label.padEnd(13)} ${String(Math.round(r.rate)).padStart(5)} ops/s   `
        + `p50 ${fmt(r.p50)} ms   p99 ${fmt(r.p99)} ms   ${answered(r)}`);
      line('alone', alone);
      line('under attack', under);
      console.log(`  p99 ratio (under/alone) ${(under.p99 / alone.p99).toFixed(2)}   goal within 2x, every request answered`);
    },
  };
}
