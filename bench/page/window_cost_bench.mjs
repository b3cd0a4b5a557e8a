// What the real application costs the user beside a bare WebKitGTK window started the same
// way in the same run (bench/bare_webview.cpp, GTK 3 and one web view with WebKitGTK's
// defaults, both through WebKitWebDriver under tests/platform/x11/run-with-x):
//   - the start: from the process start to the first frame with 1,000 macros and 1,000
//     scripts in the sidebar, beside the bare window listing the same 2,000 names; with a
//     trace of where the app's time goes (native, page load, script, lists)
//   - the idle cost: the processor time of the process and its web and network processes
//     over 60 s with nothing to do: the bare window showing one line, the main window
//     alone, and the main window with the mini player open
//   - a cold open (the first action after a start): the largest gap between frames and the
//     latency of real clicks sent meanwhile (xdotool) while the 50,000-step macro opens, the
//     time to its first rows; and the first show of a 524,288-byte script
// Every ratio is printed beside its goal.
//   usage: tests/platform/x11/run-with-x node bench/page/window_cost_bench.mjs build/dovrenik build/bench/bare_webview
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { macroLibrary } from '../../ui/test/browser/sidebar/sidebarPage.mjs';
import { browserPid, passFirstRun, pointInto, startApp, writeLibrary, xWindowOf } from './appSession.mjs';
import { recordedSteps, scriptOfSize } from './fixtures.mjs';
import { stats } from './report.mjs';

const app = path.resolve(process.argv[2] ?? 'build/dovrenik');
const bare = path.resolve(process.argv[3] ?? 'build/bench/bare_webview');
const START_RUNS = 5;
const COLD_RUNS = 4;
const IDLE_MS = 60000;
const START_GOAL = 1.2;
const IDLE_GOAL = 2;
const GAP_GOAL_MS = 50;
const CLICK_GOAL_MS = 100;
const FIRST_ROWS_GOAL_MS = 300;
const SCRIPT_GOAL_MS = 300;
const BIG_STEPS = 50000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const uuid = (kind, n) => `${kind.repeat(8)}-0000-4000-8000-${String(n).padStart(12, '0')}`;
const BIG_MACRO = uuid('b', 1);
const BIG_SCRIPT = uuid('d', 1);

function library() {
  const scripts = Array.from({ length: 1000 }, (_, index) => ({
    id: uuid('e', index + 1), name: `script ${String(index + 1).padStart(5, '0')}`, content: 'WAIT 100\n',
  }));
  return {
    macros: [{ id: BIG_MACRO, name: 'Recording 50000', events: recordedSteps(BIG_STEPS) }, ...macroLibrary(999)],
    scripts: [{ id: BIG_SCRIPT, name: 'Big', content: scriptOfSize(524288, 'a') }, ...scripts.slice(1)],
  };
}

// Processes: the parent of each, their processor time in seconds, when one started.
const TICKS = 100;
const bootSeconds = Number(/btime (\d+)/.exec(fs.readFileSync('/proc/stat', 'utf8'))[1]);
function statOf(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  } catch {
    return null;
  }
}
const childrenOf = (parent) =>
  fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number).filter((pid) => statOf(pid)?.[1] === String(parent));
const descendantsOf = (pid) => childrenOf(pid).flatMap((child) => [child, ...descendantsOf(child)]);
// A process's own time and that of its children which ended and were waited for.
const cpuSeconds = (pid) => {
  const fields = statOf(pid);
  return fields ? fields.slice(11, 15).reduce((sum, ticks) => sum + Number(ticks), 0) / TICKS : 0;
};
// The time of a process and of everything under it.
const treeSeconds = (pid) => [pid, ...descendantsOf(pid)].reduce((sum, one) => sum + cpuSeconds(one), 0);
const startedAtMs = (pid) => (bootSeconds + Number(statOf(pid)[19]) / TICKS) * 1000;
const loadNow = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0];

const waitInPage = (condition) => `(async () => {
  const started = performance.now();
  while (!(${condition})) {
    if (performance.now() - started > 120000) throw new Error('timed out: ' + ${JSON.stringify(condition)});
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return true; })()`;

const LIBRARY_SHOWN = "performance.getEntriesByName('library shown').length > 0";

// One start: the mark's time from the process start, and for the app the trace of the start.
async function oneStart(binary, args, { trace }) {
  const session = await startApp(binary, args);
  try {
    const pid = browserPid(session.driverPid);
    await session.run(waitInPage(LIBRARY_SHOWN));
    const page = await session.run(`(() => {
      const navigation = performance.getEntriesByType('navigation')[0] ?? {};
      const script = performance.getEntriesByType('resource').find((entry) => entry.name.endsWith('.js'));
      return { origin: performance.timeOrigin, shown: performance.getEntriesByName('library shown')[0].startTime,
        responseEnd: navigation.responseEnd, scriptEnd: script?.responseEnd, interactive: navigation.domInteractive,
        contentLoaded: navigation.domContentLoadedEventEnd };
    })()`);
    const started = startedAtMs(pid);
    const result = { ms: page.origin + page.shown - started };
    if (trace) {
      const fetched = Math.max(page.responseEnd ?? 0, page.scriptEnd ?? 0);
      result.trace = {
        'native, before the page is asked for': page.origin - started,
        'page and its assets fetched': fetched,
        'script parsed and run': page.contentLoaded - fetched,
        'lists asked, answered and drawn': page.shown - page.contentLoaded,
      };
    }
    return result;
  } finally {
    await session.close();
  }
}

// A profile whose first start is over: the app's first-run dialogs seen, its language set.
async function pastFirstRun() {
  const session = await startApp(app);
  try {
    await passFirstRun(session.run);
  } finally {
    await session.close();
  }
}

async function measureStart(configHome) {
  const apps = [];
  const bares = [];
  const traces = [];
  const bareTraces = [];
  const bareArgs = ['--automation', '--list', configHome];
  // The first start of each warms the disk cache and the profile.
  await oneStart(bare, bareArgs, { trace: false });
  await oneStart(app, undefined, { trace: false });
  for (let round = 0; round < START_RUNS; round += 1) {
    const peer = await oneStart(bare, bareArgs, { trace: true });
    bares.push(peer.ms);
    bareTraces.push(peer.trace);
    const one = await oneStart(app, undefined, { trace: true });
    apps.push(one.ms);
    traces.push(one.trace);
  }
  const appMedian = stats(apps).median;
  const bareMedian = stats(bares).median;
  const ratio = appMedian / bareMedian;
  line('start to both lists shown (1,000 + 1,000)', `app median ${appMedian.toFixed(0)} ms (${range(apps)}), bare window median ${bareMedian.toFixed(0)} ms (${range(bares)})`, ratio, START_GOAL);
  const median = (list, name) => `${stats(list.map((trace) => trace[name])).median.toFixed(0)} ms`;
  for (const name of Object.keys(traces[0])) {
    console.log(`      ${name.padEnd(42)} app median ${median(traces, name)}, bare window ${median(bareTraces, name)}`);
  }
}

async function idleCpu(binary, args, { miniPlayer }) {
  const session = await startApp(binary, args);
  try {
    const pid = browserPid(session.driverPid);
    if (binary === app) await session.run(waitInPage(LIBRARY_SHOWN));
    if (miniPlayer) await session.run("window.__dovrenik.invoke('open_mini_player', {})");
    await sleep(5000);
    const before = treeSeconds(pid);
    await sleep(IDLE_MS);
    return treeSeconds(pid) - before;
  } finally {
    await session.close();
  }
}

async function measureIdle() {
  const bareCost = await idleCpu(bare, ['--automation'], { miniPlayer: false });
  const mainCost = await idleCpu(app, undefined, { miniPlayer: false });
  const miniCost = await idleCpu(app, undefined, { miniPlayer: true });
  const perMinute = (seconds) => `${seconds.toFixed(2)} s`;
  console.log(`  idle CPU over 60 s, with the web processes: bare window ${perMinute(bareCost)}, main window ${perMinute(mainCost)}, with the mini player ${perMinute(miniCost)}`);
  line('idle CPU, main window beside the bare window', `${(mainCost / bareCost).toFixed(2)}×`, mainCost / bareCost, null);
  line('idle CPU, with the mini player beside without', `${(miniCost / mainCost).toFixed(2)}×`, miniCost / mainCost, IDLE_GOAL);
}

// In the page: the frames drawn and the moments (on the wall clock) clicks were handled,
// from now on until WATCHED.
const WATCH = `(() => {
  const watch = { frames: [], handled: [], running: true };
  const tick = (now) => { watch.frames.push(now); if (watch.running) requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  watch.onDown = () => watch.handled.push(performance.timeOrigin + performance.now());
  window.addEventListener('mousedown', watch.onDown, true);
  window.__watch = watch;
  return true; })()`;
const WATCHED = `(() => {
  const watch = window.__watch;
  watch.running = false;
  window.removeEventListener('mousedown', watch.onDown, true);
  const gaps = watch.frames.slice(1).map((at, index) => at - watch.frames[index]);
  return { gap: Math.max(0, ...gaps), handled: watch.handled, shown: watch.shown }; })()`;

// Real clicks every `every` ms until `done` settles; answers when each was sent (on the
// wall clock, as xdotool was started: a little before the X server had it).
async function clicking(done, every) {
  let over = false;
  done.then(() => (over = true), () => (over = true));
  const sent = [];
  while (!over) {
    sent.push(Date.now());
    execFileSync('xdotool', ['click', '1']);
    await sleep(every);
  }
  return sent;
}

// The first action after a start: the item opened, with frames and clicks watched from the
// call until half a second after its first rows (or lines) were drawn. A click lands on
// the run header's empty stretch, where it does nothing. The sidebar first shows the tab
// `tab` the item is listed in, as it does when the user picks the item there.
async function coldOpen(open, shown, tab) {
  const session = await startApp(app);
  try {
    const pid = browserPid(session.driverPid);
    await session.run(waitInPage(LIBRARY_SHOWN));
    const window = await xWindowOf(pid, 'dovrenik');
    const point = await session.run(`(() => {
      const header = document.querySelector('[data-testid=run-header]');
      const box = header.getBoundingClientRect();
      const y = Math.round(box.top + box.height / 2);
      for (let x = Math.round(box.right) - 4; x > box.left; x -= 4) {
        if (document.elementFromPoint(x, y) === header) return [x, y];
      }
      throw new Error('no empty stretch in the run header'); })()`);
    pointInto(window, point);
    await session.run(`(() => { document.querySelector('[data-tab=${tab}]').click(); return true; })()`);
    await session.run(waitInPage(`document.querySelector('[data-tab=${tab}]').getAttribute('aria-pressed') === 'true'`));
    await sleep(1000);
    await session.run(WATCH);
    const opened = session.run(`(async () => {
      const called = performance.now();
      ${open};
      await new Promise((resolve) => { const look = () => (${shown}) ? resolve() : requestAnimationFrame(look); look(); });
      const drawn = await new Promise((resolve) => requestAnimationFrame(resolve));
      window.__watch.shown = drawn - called;
      await new Promise((resolve) => setTimeout(resolve, 500));
      return true; })()`);
    const sent = await clicking(opened, 40);
    await opened;
    const watched = await session.run(WATCHED);
    if (watched.handled.length !== sent.length) throw new Error(`${sent.length} clicks sent, ${watched.handled.length} handled`);
    return { ...watched, clicks: sent.map((at, index) => watched.handled[index] - at) };
  } finally {
    await session.close();
  }
}

async function measureColdOpens() {
  const macroRuns = [];
  const scriptRuns = [];
  for (let round = 0; round < COLD_RUNS; round += 1) {
    macroRuns.push(await coldOpen(`await window.__dovrenikInspect.appState().selectMacro(${JSON.stringify(BIG_MACRO)})`,
      `document.querySelector('[data-testid=step-count]')?.textContent === '${BIG_STEPS}' && document.querySelector('[data-testid=step-row], [data-testid=step-group]')`, 'rec'));
    scriptRuns.push(await coldOpen(`await window.__dovrenikInspect.appState().selectScript(${JSON.stringify(BIG_SCRIPT)})`,
      "document.querySelector('.cm-content .cm-line')?.textContent === '# benchmark a'", 'scr'));
  }
  const worst = (runs, key) => Math.max(...runs.map((run) => run[key]));
  const clicks = (runs) => runs.flatMap((run) => run.clicks);
  for (const [what, runs] of [['cold open of 50,000 steps', macroRuns], ['cold show of a 524,288-byte script', scriptRuns]]) {
    const gap = worst(runs, 'gap');
    const click = Math.max(0, ...clicks(runs));
    line(`${what}: largest frame gap`, `max ${gap.toFixed(0)} ms (n=${runs.length})`, gap / GAP_GOAL_MS, 1, `of ${GAP_GOAL_MS} ms`);
    line(`${what}: click latency`, `max ${click.toFixed(0)} ms, median ${stats(clicks(runs)).median.toFixed(0)} ms (${clicks(runs).length} clicks)`, click / CLICK_GOAL_MS, 1, `of ${CLICK_GOAL_MS} ms`);
    const goal = runs === macroRuns ? FIRST_ROWS_GOAL_MS : SCRIPT_GOAL_MS;
    const shown = worst(runs, 'shown');
    line(`${what}: first ${runs === macroRuns ? 'rows' : 'lines'} drawn`, `max ${shown.toFixed(0)} ms, median ${stats(runs.map((run) => run.shown)).median.toFixed(0)} ms`, shown / goal, 1, `of ${goal} ms`);
    const perRun = runs.map((run) => `${run.gap.toFixed(0)}/${Math.max(0, ...run.clicks).toFixed(0)}/${run.shown.toFixed(0)}`);
    console.log(`      per run, largest gap/slowest click/first drawn in ms: ${perRun.join(', ')}`);
  }
}

const range = (values) => `${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)}`;
// One figure with its ratio beside the goal for it (none: shown only).
function line(name, figures, ratio, goal, of = '') {
  const verdict = goal === null ? '' : ratio <= goal ? 'ok' : 'OVER GOAL';
  if (goal !== null && ratio > goal) process.exitCode = 1;
  const goalText = goal === null ? '' : ` (goal ≤ ${goal}${of ? ` ${of}` : '×'})`;
  console.log(`  ${name.padEnd(52)} ${figures}  ratio ${ratio.toFixed(2)}${goalText} ${verdict}`);
}

async function main() {
  if (!fs.existsSync(app) || !fs.existsSync(bare)) {
    console.log('window cost beside a bare WebKitGTK window: skipped (needs the built app and build/bench/bare_webview)');
    return;
  }
  const configHome = process.env.XDG_CONFIG_HOME;
  if (!configHome || !process.env.DISPLAY) throw new Error('run under tests/platform/x11/run-with-x');
  writeLibrary(configHome, library());
  console.log(`window cost beside a bare WebKitGTK window (load ${loadNow()} at the start):`);
  await pastFirstRun();
  const parts = process.env.DOVRENIK_BENCH_PARTS?.split(',') ?? ['start', 'idle', 'open'];
  if (parts.includes('start')) await measureStart(configHome);
  if (parts.includes('open')) await measureColdOpens();
  if (parts.includes('idle')) await measureIdle();
  console.log(`  (load ${loadNow()} at the end)`);
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
