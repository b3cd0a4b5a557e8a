// The main window during a fast replay: macros of 20,000 and 50,000 steps of 10 ms played
// at four times their speed (some 400 steps a second), in the real application (WebKitGTK
// through WebKitWebDriver, real keys by xdotool) and in chromium with the fake native side
// sending the same 400 progress events a second unpaced. For 6 s of the replay: the
// largest gap between frames, the latency of real keystrokes into the search field (from
// the key's own time to the frame after the character is in the field), how many frames
// had the played row outside the visible list; then the stop (F5 in the app, a click on
// Stop in chromium) until the frame with the header idle.
//   usage: tests/platform/x11/run-with-x node bench/page/replay_bench.mjs build/dovrenik
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { CHROMIUM, fakeDesktop } from '../../ui/test/browser/browserFake.js';
import { servePage } from '../../ui/test/browser/pageServer.js';
import { activate, browserPid, clickInWindow, passFirstRun, startApp, writeLibrary, xWindowOf } from './appSession.mjs';
import { note, report } from './report.mjs';

const SIZES = [20000, 50000];
const WATCH_MS = 6000;
const KEY_EVERY_MS = 300;
const GAP_LIMIT_MS = 100;
const KEY_LIMIT_MS = 100;
const STOP_LIMIT_MS = 500;
const app = path.resolve(process.argv[2] ?? 'build/dovrenik');
const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../ui/dist');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const idOf = (steps) => `aaaaaaaa-0000-4000-8000-${String(steps).padStart(12, '0')}`;
const seed = {
  macros: SIZES.map((steps) => ({
    id: idOf(steps), name: `${steps} waits`, events: Array.from({ length: steps }, () => ({ type: 'wait', delay: 10 })),
  })),
  scripts: [],
};

// The macro shown at four times its speed and played (the Play button pressed in the
// page); resolves once a hundred steps were shown. Answers the search field's centre.
const START = (id, steps) => `(async () => {
  const store = () => window.__dovrenikInspect.appState();
  const until = async (holds) => { while (!holds()) await new Promise((resolve) => requestAnimationFrame(resolve)); };
  await store().selectMacro(${JSON.stringify(id)});
  await until(() => document.querySelector('[data-testid=step-count]')?.textContent === '${steps}');
  const speed = document.querySelector('select[aria-label="Speed"]');
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(speed, '4');
  speed.dispatchEvent(new Event('change', { bubbles: true }));
  await until(() => speed.value === '4');
  [...document.querySelectorAll('button')].find((b) => b.textContent.startsWith('▶ Play')).click();
  await until(() => store().isPlaying && (store().playbackProgress?.step_index ?? 0) > 100);
  const field = [...document.querySelectorAll('input')].find((i) => i.placeholder === '🔍 Search…' && i.offsetParent);
  const box = field.getBoundingClientRect();
  return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)]; })()`;

// From now on, once a frame: the gap since the last one, whether the played row lies inside
// the list, the keystrokes whose character reached the field; and once the header is idle,
// that frame's time on the wall clock.
const WATCH = `(async () => {
  const watch = { gaps: [], outside: 0, frames: 0, keys: [], typed: [], idleAt: null, last: null };
  const isField = (element) => element?.placeholder === '🔍 Search…';
  for (let frame = 0; !isField(document.activeElement); frame += 1) {
    if (frame > 300) throw new Error('the search field did not take the focus');
    await new Promise((resolve) => requestAnimationFrame(resolve));
  }
  const field = document.activeElement;
  field.addEventListener('keydown', (event) => watch.keys.push({ at: event.timeStamp, typed: false }));
  field.addEventListener('input', () => watch.keys.forEach((key) => (key.typed = true)));
  const inside = () => {
    const row = document.querySelector('[data-testid=step-row][data-active=true]');
    const list = document.querySelector('[data-testid=macro-steps-scroll]');
    if (!row || !list) return false;
    const box = row.getBoundingClientRect();
    const view = list.getBoundingClientRect();
    return box.top >= view.top - 1 && box.bottom <= view.bottom + 1;
  };
  const idle = () => !window.__dovrenikInspect.appState().isPlaying &&
    [...document.querySelectorAll('button')].some((b) => b.textContent.startsWith('▶ Play'));
  const tick = (now) => {
    if (watch.last !== null && watch.idleAt === null) watch.gaps.push(now - watch.last);
    watch.last = now;
    if (watch.idleAt === null && !watch.stopping) {
      watch.frames += 1;
      if (!inside()) watch.outside += 1;
    }
    for (const key of watch.keys.filter((one) => one.typed)) watch.typed.push(now - key.at);
    watch.keys = watch.keys.filter((one) => !one.typed);
    if (watch.stopping && idle()) watch.idleAt = performance.timeOrigin + now;
    else requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  window.__watch = watch;
  return true; })()`;

const STOPPING = `(() => { window.__watch.stopping = true; return true; })()`;
const IDLE = `(async () => {
  while (window.__watch.idleAt === null) await new Promise((resolve) => setTimeout(resolve, 20));
  const { gaps, outside, frames, typed, idleAt } = window.__watch;
  return { gap: Math.max(...gaps), outside, frames, typed, idleAt }; })()`;
const STOP_CLICKED = `(() => { window.__stopClicked = null;
  window.addEventListener('mousedown', (event) => (window.__stopClicked ??= performance.timeOrigin + event.timeStamp), { capture: true, once: true });
  return true; })()`;

// One replay: `typeKey()` sends one real keystroke, `stop()` stops it and answers the wall
// clock time the stop began.
async function oneReplay(run, steps, { typeKey, stop }) {
  await run(WATCH);
  const started = Date.now();
  while (Date.now() - started < WATCH_MS) {
    await typeKey();
    await sleep(KEY_EVERY_MS);
  }
  await run(STOPPING);
  const stoppedAt = await stop();
  const seen = await run(IDLE);
  return { ...seen, stop: seen.idleAt - (stoppedAt ?? (await run('window.__stopClicked'))) };
}

function reportOne(label, steps, result) {
  const name = `${label}, ${steps.toLocaleString('en')} steps at ×4`;
  report(`${name}: largest frame gap`, [result.gap], GAP_LIMIT_MS);
  report(`${name}: keystroke to its frame`, result.typed, KEY_LIMIT_MS);
  report(`${name}: stop to the header idle`, [result.stop], STOP_LIMIT_MS);
  report(`${name}: frames with the row outside`, [result.outside], 0, 'frames');
  note(`of ${result.frames} frames`);
}

async function inRealApp() {
  const configHome = process.env.XDG_CONFIG_HOME;
  if (!configHome || !process.env.DISPLAY) throw new Error('run under tests/platform/x11/run-with-x');
  writeLibrary(configHome, seed);
  const session = await startApp(app);
  try {
    await passFirstRun(session.run);
    const window = await xWindowOf(browserPid(session.driverPid), 'dovrenik');
    const xdotool = (...args) => execFileSync('xdotool', args);
    for (const steps of SIZES) {
      const centre = await session.run(START(idOf(steps), steps));
      await activate(window);
      clickInWindow(window, centre);
      const result = await oneReplay(session.run, steps, {
        typeKey: async () => xdotool('type', '--delay', '0', 'q'),
        stop: async () => {
          const at = Date.now();
          xdotool('key', 'F5');
          return at;
        },
      });
      reportOne('real app', steps, result);
      await session.run(`(() => { const field = document.activeElement; Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, ''); field.dispatchEvent(new Event('input', { bubbles: true })); return true; })()`);
    }
  } finally {
    await session.close();
  }
}

async function inChromium() {
  const server = await servePage(dist);
  const desktop = await fakeDesktop(server.origin, { seed, firstRunSeen: true });
  try {
    await desktop.context.addInitScript(() => localStorage.setItem('dovrenik_lang', 'en'));
    const page = await desktop.openWindow('main');
    for (const steps of SIZES) {
      // The fake plays nothing by itself: the progress comes from here, 400 a second.
      let step = 0;
      const sending = setInterval(() => {
        desktop.fake.emit('playback_progress', { step_index: step, total: steps });
        step = Math.min(step + 1, steps - 1);
      }, 2.5);
      try {
        const centre = await page.evaluate(START(idOf(steps), steps));
        await page.mouse.click(centre[0], centre[1]);
        const result = await oneReplay((source) => page.evaluate(source), steps, {
          typeKey: () => page.keyboard.type('q'),
          stop: async () => {
            await page.evaluate(STOP_CLICKED);
            const box = await page.getByRole('button', { name: '⏹ Stop (F5)' }).boundingBox();
            clearInterval(sending);
            await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
            return null;
          },
        });
        reportOne('chromium', steps, result);
      } finally {
        clearInterval(sending);
      }
      await page.getByPlaceholder('🔍 Search…').fill('');
    }
  } finally {
    await desktop.close();
    await server.close();
  }
}

async function main() {
  if (!fs.existsSync(app) || !fs.existsSync(CHROMIUM) || !fs.existsSync(path.join(dist, 'index.html'))) {
    console.log('fast replay: skipped (needs the built app, the built page and /usr/bin/chromium)');
    return;
  }
  console.log(`fast replay (load ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0]}):`);
  await inRealApp();
  await inChromium();
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
