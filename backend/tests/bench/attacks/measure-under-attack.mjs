// Another gym's mixed load alone and then under one attack, in the same run, and whether each of its requests
// was answered; with `rss` (the gateway's resident memory in MB), its peak under the attack too.
const fmt = (v) => v.toFixed(1).padStart(8);

export async function measureUnderAttack(start, run, { rss } = {}) {
  const alone = await run();
  const rssAlone = rss?.();
  const attack = start();
  let peak = rssAlone ?? 0;
  const sampler = rss && setInterval(() => { peak = Math.max(peak, rss()); }, 200);
  // The attack's first sockets are in place before the gym's load is measured beside it.
  await new Promise((r) => setTimeout(r, 1000));
  const under = await run();
  const summary = await attack.stop();
  clearInterval(sampler);
  const answered = (r) => (r.failures === 0 ? 'every request answered'
    : `${r.failures} requests unanswered (${Object.entries(r.failedWith ?? {}).map(([s, n]) => `${n} x ${s}`).join(', ')})`);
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
      if (rss) console.log(`  gateway RSS ${rssAlone} MB alone, ${peak} MB at most under attack`);
    },
  };
}
