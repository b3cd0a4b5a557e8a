// One line per measured figure beside its limit, the same for every page benchmark, and
// the process's exit code set when a figure is over its limit.
const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] };
};

export { stats };

// The limit applies to the given quantile of the values (the maximum by default; 0.95 the
// 95th percentile; anything lower the median).
export function report(name, values, limit, unit = 'ms', quantile = 1) {
  const { median, p95, max } = stats(values);
  const ok = (quantile === 1 ? max : quantile >= 0.95 ? p95 : median) <= limit;
  if (!ok) process.exitCode = 1;
  console.log(
    `${name.padEnd(44)} median ${median.toFixed(1)} ${unit}  p95 ${p95.toFixed(1)} ${unit}  ` +
      `max ${max.toFixed(1)} ${unit}  (limit ${limit} ${unit}, n=${values.length}) ${ok ? 'ok' : 'OVER LIMIT'}`,
  );
  return ok;
}

// A note under the figure above it, lined up with the figures.
export function note(text) {
  console.log(`${''.padEnd(44)} (${text})`);
}

// One figure of the real application beside the same in chromium with the fake; the limit
// holds for both, at the given quantile as in report().
export function reportBeside(name, app, peer, limit, quantile = 1, unit = 'ms') {
  const at = (values) => {
    const { median, p95, max } = stats(values);
    return { text: `median ${median.toFixed(1)}  p95 ${p95.toFixed(1)}  max ${max.toFixed(1)}`, value: quantile === 1 ? max : quantile >= 0.95 ? p95 : median };
  };
  const real = at(app);
  const other = at(peer);
  const ok = real.value <= limit && other.value <= limit;
  if (!ok) process.exitCode = 1;
  console.log(`  ${name.padEnd(52)} app ${real.text} ${unit} | chromium ${other.text} ${unit}  (limit ${limit} ${unit}, n=${app.length}) ${ok ? 'ok' : 'OVER LIMIT'}`);
  return ok;
}
