// The stop of a fast replay under a full processor load, in the real application beside
// `dovrenik-driver serve`: a macro of 20,000 pointer moves 10 ms apart played at four times
// its speed (in the app with a real click on the window's ▶ Play), left alone for 3 s, then
// stopped by the play hot key (xdotool key F5, and F5 held for a second as a key held a
// little long is), by a real click on the header's Stop and on the mini player's, and by
// MCP `stop_playback`. Judged where the input lands, through the X server's own record of
// it (build/bench/input_watch): every move of the replay goes to a point of its own, so
// each move the server saw names its step and its time. For each stop: from the press
// (the MCP request) to the replay's last move, and in the app from the action to the
// frame with the header idle; for each replay: how far its moves fell behind their own
// timing before the stop; and whether anything played again after the stop. One busy
// process per core runs beside it, as under `make test-load`.
//   usage: tests/platform/x11/run-with-x node bench/page/stop_bench.mjs build/dovrenik build/dovrenik-driver build/bench/input_watch
// DOVRENIK_STOP_ROUNDS (4), DOVRENIK_STOP_BUSY (one a core) and DOVRENIK_STOP_WAYS (names
// of the ways above, comma-separated: hot key, held hot key, header Stop, mini player Stop,
// MCP) change how much it measures.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { activate, browserPid, clickInWindow, passFirstRun, startApp, writeLibrary, xWindowOf, xWindowsOf } from './appSession.mjs';
import { note, report } from './report.mjs';

const STEPS = 20000;
const STEP_MS = 10;
const SPEED = 4;
const UNTOUCHED_MS = 3000;
const ROUNDS = Number(process.env.DOVRENIK_STOP_ROUNDS ?? 4);
const BUSY = Number(process.env.DOVRENIK_STOP_BUSY ?? os.cpus().length);
const ALL_WAYS = ['hot key', 'held hot key', 'header Stop', 'mini player Stop', 'MCP'];
const WAYS = process.env.DOVRENIK_STOP_WAYS ? process.env.DOVRENIK_STOP_WAYS.split(',') : ALL_WAYS;
const STOP_LIMIT_MS = 100;
const IDLE_LIMIT_MS = 500;
const BEHIND_LIMIT_MS = 100;
const app = path.resolve(process.argv[2] ?? 'build/dovrenik');
const driver = path.resolve(process.argv[3] ?? 'build/dovrenik-driver');
const watcher = path.resolve(process.argv[4] ?? 'build/bench/input_watch');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const PROBE_ID = 'aaaaaaaa-0000-4000-8000-000000000001';
const MOVES_ID = 'aaaaaaaa-0000-4000-8000-000000000002';
const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' });

// One busy shell per core, as scripts/test-load starts them.
function startLoad() {
  const busy = Array.from({ length: BUSY }, () => spawn('bash', ['-c', 'while :; do :; done'], { stdio: 'ignore' }));
  return () => busy.forEach((child) => child.kill());
}

// Step i of the replay goes to a point of its own inside `box` (screen coordinates), one
// column after the other, each move far from the one before it in the column (over
// another row of a list), so that a point names its step.
const greatestDivisor = (a, b) => (b === 0 ? a : greatestDivisor(b, a % b));
function scatterIn(height) {
  let factor = 7919 % height;
  while (greatestDivisor(factor, height) !== 1) factor += 1;
  const inverse = Array.from({ length: height }, (_, n) => n).find((n) => (n * factor) % height === 1) ?? 0;
  return { factor, inverse };
}

function movesInside(box) {
  const height = box.bottom - box.top;
  const { factor } = scatterIn(height);
  return Array.from({ length: STEPS }, (_, step) => ({
    type: 'mouse_move', delay: STEP_MS,
    x: box.left + (Math.floor(step / height) % (box.right - box.left)), y: box.top + ((step % height) * factor) % height,
  }));
}

// The step a point names, or null outside the box; a box with fewer points than the
// replay plays before its stop names none.
function stepAt(box, { x, y }) {
  const height = box.bottom - box.top;
  if ((box.right - box.left) * height < (2 * UNTOUCHED_MS * SPEED) / STEP_MS) return null;
  if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return null;
  return (x - box.left) * height + (((y - box.top) * scatterIn(height).inverse) % height);
}

// The player cuts each delay to whole milliseconds once the speed has divided it.
const dueMs = (step) => step * Math.trunc(STEP_MS / SPEED);

// build/bench/input_watch: the device events as the server records them. `settled()`
// answers the server's time once every event before it has been read.
async function startWatch() {
  const child = spawn(watcher, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const watch = { moves: [], presses: [] };
  const answers = [];
  let ready;
  const readied = new Promise((resolve) => (ready = resolve));
  lines.on('line', (line) => {
    const [kind, time, code, state] = line.split(' ');
    if (kind === 'READY') ready();
    else if (kind === 'M') watch.moves.push({ time: Number(time), x: Number(code), y: Number(state) });
    else if ((kind === 'K' || kind === 'B') && state === '1') watch.presses.push({ kind, time: Number(time) });
    else if (kind === 'N') answers.shift()(Number(time));
  });
  const now = () => new Promise((resolve) => {
    answers.push(resolve);
    child.stdin.write('\n');
  });
  watch.settled = async () => {
    const time = await now();
    await now();
    return time;
  };
  watch.stop = () => child.kill();
  await readied;
  return watch;
}

// What the server saw of one replay in `box` from `from` (server time) on, around a stop
// at `stoppedAt`: the latest its moves came against their own timing before the stop
// (when the box has points enough to name its steps), and the time from the stop to its
// last move.
function judge(watch, box, from, stoppedAt) {
  const inBox = ({ x, y }) => x >= box.left && x < box.right && y >= box.top && y < box.bottom;
  const played = watch.moves.filter((move) => move.time >= from && inBox(move));
  if (played.length === 0) return { behind: null, stop: null };
  const named = played.filter((move) => move.time <= stoppedAt).map((move) => ({ ...move, step: stepAt(box, move) }))
    .filter((move) => move.step !== null);
  const first = named[0];
  const behind = first ? Math.max(0, ...named.map((move) => (move.time - first.time) - (dueMs(move.step) - dueMs(first.step)))) : null;
  // A last move before the press (the next one was not due yet) is no time at all.
  return { behind, stop: Math.max(0, played.at(-1).time - stoppedAt) };
}

// The MCP server of the profile: its token from the data folder.
function mcpClient(port, dataHome) {
  const token = () => fs.readFileSync(path.join(dataHome, 'dovrenik', 'mcp-token.txt'), 'utf8').trim();
  let id = 0;
  const call = async (name) => {
    id += 1;
    const answer = await fetch(`http://127.0.0.1:${port}/mcp?token=${token()}`, {
      method: 'POST', headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ jsonrpc: '2.0', id, method: 'tools/call', params: { name, arguments: {} } }),
    });
    const body = await answer.json();
    return body.result?.content?.[0]?.text ?? JSON.stringify(body);
  };
  const playing = async () => (await call('get_status')).includes('マクロ再生中: はい');
  const up = async () => {
    for (;;) {
      try {
        await call('get_status');
        return;
      } catch {
        await sleep(50);
      }
    }
  };
  // A replay that does not stop is stopped here after a while: true then.
  const untilIdle = async () => {
    const since = performance.now();
    let forced = false;
    while (await playing()) {
      if (performance.now() - since > 30000) {
        forced = true;
        await call('stop_playback');
      }
      await sleep(5);
    }
    return forced;
  };
  return { call, playing, up, untilIdle };
}

function settingsWithPort(configHome) {
  const port = 40000 + Math.floor(Math.random() * 20000);
  fs.mkdirSync(path.join(configHome, 'dovrenik'), { recursive: true });
  fs.writeFileSync(path.join(configHome, 'dovrenik', 'settings.json'), JSON.stringify({ mcp_port: port }));
  return port;
}

const results = { app: new Map(), driver: new Map() };
const add = (side, name, value) => {
  if (!results[side].has(name)) results[side].set(name, []);
  if (value !== null) results[side].get(name).push(value);
};
const playedOn = { app: 0, driver: 0 };

// One replay stopped by `stop`, in `box`: `play()` starts it; in the app `watchIdle()`
// starts looking for the header idle, and `idleFrame()` answers the wall-clock time of the
// first frame that showed it (null when none did within 10 s).
async function oneReplay(side, way, { watch, mcp, box, play, stop, watchIdle, idleFrame }) {
  const from = await watch.settled();
  await play();
  const asked = performance.now();
  while (!(await mcp.playing())) await sleep(5);
  await sleep(UNTOUCHED_MS - (performance.now() - asked));
  if (watchIdle) await watchIdle();
  const before = await watch.settled();
  const wall = Date.now();
  await stop.act();
  const forced = await mcp.untilIdle();
  const idleAt = idleFrame ? await idleFrame() : null;
  await watch.settled();
  const stoppedAt = stop.at(watch, before);
  const seen = judge(watch, box, from, stoppedAt);
  add(side, `${way}: behind its timing`, seen.behind);
  add(side, `${way}: stop to the last move`, seen.stop);
  if (idleFrame) add(side, `${way}: stop to the header idle`, idleAt === null ? Infinity : idleAt - wall);
  // Nothing starts again: a new run would be playing by the time a second reading comes,
  // and the pointer would have moved on long after the stop.
  await sleep(1500);
  const again = await mcp.playing();
  if (forced || again || seen.stop > 1000) {
    playedOn[side] += 1;
    console.log(`  ${side}, ${way}: the replay played on after the stop`);
  }
  if (again) {
    await mcp.call('stop_playback');
    await mcp.untilIdle();
  }
}

// How each way stops, and the server time it counts from: the press it makes, or the
// server's time just before the MCP request.
function stops(mcp) {
  const firstPress = (kind) => (watch, after) => watch.presses.find((press) => press.kind === kind && press.time >= after)?.time ?? after;
  const key = { act: async () => xdotool('key', 'F5'), at: firstPress('K') };
  const held = {
    act: async () => {
      xdotool('keydown', 'F5');
      await sleep(1000);
      xdotool('keyup', 'F5');
    },
    at: firstPress('K'),
  };
  const click = { act: async () => xdotool('click', '1'), at: firstPress('B') };
  const request = { act: async () => mcp.call('stop_playback'), at: (_, after) => after };
  return { 'hot key': key, 'held hot key': held, 'header Stop': click, 'mini player Stop': click, MCP: request };
}

// The header idle, seen by the page once a frame: that frame's time on the wall clock.
const WATCH_IDLE = `(() => {
  window.__idleAt = null;
  const idle = () => !window.__dovrenikInspect.appState().isPlaying &&
    [...document.querySelectorAll('button')].some((b) => b.textContent.startsWith('▶ Play'));
  const tick = () => { if (idle()) window.__idleAt = performance.timeOrigin + performance.now(); else requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  return true; })()`;
const IDLE_AT = `(async () => { const since = Date.now();
  while (window.__idleAt === null && Date.now() - since < 10000) await new Promise((resolve) => setTimeout(resolve, 20));
  return window.__idleAt; })()`;
const CENTRE = (element) => `(() => { const box = (${element}).getBoundingClientRect();
  return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2), Math.round(box.width), Math.round(box.height)]; })()`;
const BUTTON = (start) => `[...document.querySelectorAll('button')].find((b) => b.textContent.startsWith(${JSON.stringify(start)}))`;
const MINI_STOP = `document.querySelector('button[title="Stop"]')`;
const UNTIL = (condition) => `(async () => { while (!(${condition})) await new Promise((resolve) => setTimeout(resolve, 20)); return true; })()`;

// The window's own place, not its frame's.
function windowOrigin(window) {
  const info = execFileSync('xwininfo', ['-id', window], { encoding: 'utf8' });
  return [Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]), Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1])];
}

// The screen points inside an element (its page centre and size), a few pixels in from
// its edges.
function boxInside(window, [x, y, width, height]) {
  const [left, top] = windowOrigin(window);
  const halfWidth = Math.floor(width / 2) - 3;
  const halfHeight = Math.floor(height / 2) - 3;
  return { left: left + x - halfWidth, right: left + x + halfWidth, top: top + y - halfHeight, bottom: top + y + halfHeight };
}

async function inApp(watch) {
  const configHome = process.env.XDG_CONFIG_HOME;
  const port = settingsWithPort(configHome);
  writeLibrary(configHome, {
    macros: [
      { id: PROBE_ID, name: 'probe', events: [{ type: 'wait', delay: 600000 }] },
      { id: MOVES_ID, name: 'moves', events: [{ type: 'wait', delay: STEP_MS }] },
    ],
  });
  const session = await startApp(app);
  const mcp = mcpClient(port, process.env.XDG_DATA_HOME);
  try {
    await passFirstRun(session.run);
    await mcp.up();
    const window = await xWindowOf(browserPid(session.driverPid), 'dovrenik');
    await activate(window);
    // Where the header's Stop and the mini player's show while something plays.
    await session.run(`(async () => { await window.__dovrenikInspect.appState().selectMacro(${JSON.stringify(PROBE_ID)});
      await window.__dovrenik.invoke('open_mini_player'); ${BUTTON('▶ Play')}.click(); return true; })()`);
    await session.run(UNTIL(BUTTON('⏹ Stop')));
    const headerStop = boxInside(window, await session.run(CENTRE(BUTTON('⏹ Stop'))));
    // The steps' list: every move over another row.
    const list = boxInside(window, await session.run(CENTRE(`document.querySelector('[data-testid=macro-steps-scroll]')`)));
    const main = await session.handle();
    const miniWindow = (await xWindowsOf(browserPid(session.driverPid), 'dovrenik', 2)).find((one) => one !== window);
    // Off the main window's header, which it may cover where the window manager put it.
    xdotool('windowmove', '--sync', miniWindow, '1500', '980');
    const mini = (await session.handles()).find((handle) => handle !== main);
    await session.switchTo(mini);
    await session.run(UNTIL(MINI_STOP));
    const miniStop = boxInside(miniWindow, await session.run(CENTRE(MINI_STOP)));
    await session.switchTo(main);
    await mcp.call('stop_playback');
    await session.run(UNTIL(BUTTON('▶ Play')));

    const macroFile = path.join(configHome, 'dovrenik', 'macros', `${MOVES_ID}.json`);
    const ways = stops(mcp);
    for (let round = 0; round < ROUNDS; round += 1) {
      for (const way of WAYS) {
        const box = { 'header Stop': headerStop, 'mini player Stop': miniStop }[way] ?? list;
        const stored = JSON.parse(fs.readFileSync(macroFile, 'utf8'));
        fs.writeFileSync(macroFile, JSON.stringify({ ...stored, events: movesInside(box) }));
        await session.run(`(async () => { await window.__dovrenikInspect.appState().selectMacro(${JSON.stringify(MOVES_ID)});
          const speed = document.querySelector('select[aria-label="Speed"]');
          Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(speed, '${SPEED}');
          speed.dispatchEvent(new Event('change', { bubbles: true }));
          while (speed.value !== '${SPEED}') await new Promise((resolve) => requestAnimationFrame(resolve));
          return true; })()`);
        const play = await session.run(CENTRE(BUTTON('▶ Play')));
        await oneReplay('app', way, {
          watch, mcp, box, stop: ways[way],
          play: async () => clickInWindow(window, play),
          watchIdle: () => session.run(WATCH_IDLE),
          idleFrame: () => session.run(IDLE_AT),
        });
        // The mini player's poll has seen the end before the next replay starts.
        await session.switchTo(mini);
        await session.run(UNTIL(`!${MINI_STOP}`));
        await session.switchTo(main);
      }
    }
  } finally {
    await session.close();
  }
}

// The same macro through `dovrenik-driver serve` on a profile of its own, played by a
// command line and stopped by the hot key and by MCP.
async function inDriver(watch) {
  const configHome = path.join(process.env.XDG_CONFIG_HOME, 'driver');
  const port = settingsWithPort(configHome);
  const box = { left: 700, right: 1300, top: 300, bottom: 700 };
  writeLibrary(configHome, { macros: [{ id: MOVES_ID, name: 'moves', events: movesInside(box) }] });
  const served = spawn(driver, ['serve'], { env: { ...process.env, XDG_CONFIG_HOME: configHome }, stdio: ['pipe', 'pipe', 'ignore'] });
  const lines = readline.createInterface({ input: served.stdout });
  let listening;
  const listened = new Promise((resolve) => (listening = resolve));
  lines.on('line', (line) => line === 'LISTENING' && listening());
  const mcp = mcpClient(port, process.env.XDG_DATA_HOME);
  const ways = stops(mcp);
  try {
    await listened;
    await mcp.up();
    for (let round = 0; round < ROUNDS; round += 1) {
      for (const way of WAYS.filter((name) => ['hot key', 'held hot key', 'MCP'].includes(name))) {
        await oneReplay('driver', way, {
          watch, mcp, box, stop: ways[way],
          play: async () => served.stdin.write(`start_playback {"id":"${MOVES_ID}","speed":${SPEED},"loopCount":1}\n`),
        });
      }
    }
  } finally {
    served.stdin.end();
    served.kill();
  }
}

async function main() {
  if (![app, driver, watcher].every((file) => fs.existsSync(file))) {
    console.log('stop under load: skipped (needs the built app, driver and bench/input_watch)');
    return;
  }
  const load = fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
  const stopLoad = startLoad();
  const watch = await startWatch();
  try {
    console.log(`stop of a replay under load (${BUSY} busy processes beside a load of ${load}):`);
    await inApp(watch);
    await inDriver(watch);
  } finally {
    watch.stop();
    stopLoad();
  }
  for (const side of ['app', 'driver']) {
    for (const [name, values] of results[side]) {
      if (values.length === 0) continue;
      const limit = name.endsWith('behind its timing') ? BEHIND_LIMIT_MS : name.endsWith('header idle') ? IDLE_LIMIT_MS : STOP_LIMIT_MS;
      report(`${side}, ${name}`, values, limit);
    }
    report(`${side}: replays that played on after a stop`, [playedOn[side]], 0, 'runs');
  }
  note(`${STEPS.toLocaleString('en')} moves ${STEP_MS} ms apart at ×${SPEED}, stopped ${UNTOUCHED_MS / 1000} s in, ${ROUNDS} rounds`);
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
