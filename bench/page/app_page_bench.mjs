// The page's figures in the real application (WebKitGTK, driven through WebKitWebDriver)
// beside the same measurement in Debian's chromium against the built page with the fake
// native side, both over one library: opening macros of 1,000, 5,000 and 50,000 steps cold
// (the macro view appears, here after a script was shown) and warm (after another macro),
// showing a 524,288-byte script, and one search keystroke in 10,000 macros until the next
// animation frame. Every figure is taken inside the page with its own clock: in the real
// app from the call, so that it holds the native answer the user waits for too (which is
// also timed alone); in chromium from the fake's answer, as the fake's own transport (a
// browser binding that copies every step) says nothing about the product.
//   usage: tests/platform/x11/run-with-x node bench/page/app_page_bench.mjs build/dovrenik
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { CHROMIUM, fakeDesktop } from '../../ui/test/browser/browserFake.js';
import { servePage } from '../../ui/test/browser/pageServer.js';
import { macroLibrary } from '../../ui/test/browser/sidebar/sidebarPage.mjs';
import { passFirstRun, startApp, writeLibrary } from './appSession.mjs';
import { recordedSteps, scriptOfSize } from './fixtures.mjs';
import { note, reportBeside, stats } from './report.mjs';

const LIBRARY_SIZE = 10000;
const MACRO_SIZES = [1000, 5000, 50000];
const OPEN_RUNS = 6;
const SCRIPT_RUNS = 10;
const SCRIPT_BYTES = 524288;
const OPEN_LIMIT_MS = 500;
const SCRIPT_LIMIT_MS = 300;
// A keystroke drawn in the frame after the one it came in.
const KEYSTROKE_LIMIT_MS = 33;
const app = path.resolve(process.argv[2] ?? 'build/dovrenik');
const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../ui/dist');

const uuid = (kind, n) => `${kind.repeat(8)}-0000-4000-8000-${String(n).padStart(12, '0')}`;
const bigMacroId = (steps) => uuid('b', steps);
const TINY = uuid('c', 1);
const SMALL_SCRIPT = uuid('d', 1);
const BIG_SCRIPTS = [{ id: uuid('d', 2), seed: 'a' }, { id: uuid('d', 3), seed: 'b' }];

// 10,000 macros in all: the search library and the macros that are opened.
function library() {
  const opened = [
    { id: TINY, name: 'Tiny', events: [{ type: 'wait', delay: 1 }] },
    ...MACRO_SIZES.map((steps) => ({ id: bigMacroId(steps), name: `Recording ${steps}`, events: recordedSteps(steps) })),
  ];
  return {
    macros: [...opened, ...macroLibrary(LIBRARY_SIZE - opened.length)],
    scripts: [
      { id: SMALL_SCRIPT, name: 'Small', content: 'WAIT 100\n' },
      ...BIG_SCRIPTS.map(({ id, seed }) => ({ id, name: `Big ${seed}`, content: scriptOfSize(SCRIPT_BYTES, seed) })),
    ],
  };
}

// Helpers of every measurement in the page: the next animation frame (its time), a wait
// for a state checked once a frame, and the page's store.
const PAGE_KIT = `
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())));
  const until = async (holds, what) => {
    const started = performance.now();
    do {
      if (performance.now() - started > 300000) throw new Error('timed out waiting for ' + what);
      await frame();
    } while (!holds());
  };
  const store = () => window.__dovrenikInspect.appState();
`;
const inPage = (measure, argument) =>
  `(async () => { ${PAGE_KIT}; return (${measure})(${JSON.stringify(argument)}); })()`;

// One open of macro `id` after `before` ({ kind: 'script' | 'macro', id }) is shown, with
// the macro list in front in both cases: from the call (or the answer) until the frame
// after the one that has the steps' rows; with the rows drawn.
async function openMacro({ id, steps, before, fromAnswer }) {
  const rowSelector = '[data-testid=step-row], [data-testid=step-group]';
  if (before.kind === 'script') {
    await store().selectScript(before.id);
    await until(() => !document.querySelector('[data-testid=macro-view]') && document.querySelector('.cm-content'), 'the script');
    // As a user goes back to a macro: the REC tab first, then the macro in its list.
    const recTab = document.querySelector('button[data-tab=rec]');
    recTab.click();
    await until(() => recTab.getAttribute('aria-pressed') === 'true', 'the REC tab');
  } else {
    await store().selectMacro(before.id);
    await until(() => document.querySelector('[data-testid=step-count]')?.textContent === '1', 'the tiny macro');
  }
  await frame();
  window.__answeredAt = undefined;
  const called = performance.now();
  await store().selectMacro(id);
  await until(
    () => document.querySelector('[data-testid=step-count]')?.textContent === String(steps) && document.querySelector(rowSelector),
    'the macro',
  );
  const shown = await frame();
  return { ms: shown - (fromAnswer ? window.__answeredAt : called), rows: document.querySelectorAll(rowSelector).length };
}

// The script view showing script `id` anew (after the other big one): from the call (or
// the answer) until the frame after the one whose editor shows its first line.
async function showScript({ id, firstLine, fromAnswer }) {
  window.__answeredAt = undefined;
  const called = performance.now();
  await store().selectScript(id);
  await until(() => document.querySelector('.cm-content .cm-line')?.textContent === firstLine, 'the script');
  return (await frame()) - (fromAnswer ? window.__answeredAt : called);
}

// The native answer alone: one command's round trip, with nothing drawn.
async function answerAlone({ command, args }) {
  const called = performance.now();
  await window.__dovrenik.invoke(command, args);
  return performance.now() - called;
}

// In chromium: notes when the fake's answer reaches the page.
async function markAnswers() {
  const invoke = window.__dovrenikFakeInvoke;
  window.__dovrenikFakeInvoke = (...args) =>
    invoke(...args).then((answer) => {
      window.__answeredAt = performance.now();
      return answer;
    });
  return true;
}

// Each text put into the macro search field as one input event, at a moment unrelated to
// the frames: from the event until the next animation frame has run with layout done.
// Also the number of rows the last text leaves.
async function searchKeystrokes({ texts }) {
  const field = [...document.querySelectorAll('input')].find((input) => input.placeholder === '🔍 Search…' && input.offsetParent);
  if (!field) throw new Error('no search field');
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const times = [];
  for (const [n, text] of texts.entries()) {
    await frame();
    await new Promise((resolve) => setTimeout(resolve, (n * 7) % 16));
    const started = performance.now();
    setValue.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
    const next = await new Promise((resolve) =>
      requestAnimationFrame(() => {
        document.body.getBoundingClientRect();
        resolve(performance.now());
      }),
    );
    times.push(next - started);
  }
  await frame();
  const rows = document.querySelectorAll('#root [data-item-id]').length;
  setValue.call(field, '');
  field.dispatchEvent(new Event('input', { bubbles: true }));
  return { times, rows };
}

// Narrowing ("m" … "macro 01234"), then deleting the last character and typing it anew.
function searchTexts() {
  const word = 'macro 01234';
  const texts = [];
  for (let length = 1; length <= word.length; length += 1) texts.push(word.slice(0, length));
  while (texts.length < 30) texts.push(texts.length % 2 ? word.slice(0, -1) : word);
  return texts;
}

// Every figure of one page over `seed`, as lists of values by name, and the native answers
// alone by the same names when `answersAlone`; `run` answers an expression in the page.
async function measureAll(run, label, seed, { fromAnswer, answersAlone }) {
  const figures = {};
  const answers = {};
  const add = (name, value) => (figures[name] ??= []).push(value);
  const addAnswer = async (name, command, args) => {
    if (answersAlone) (answers[name] ??= []).push(await run(inPage(answerAlone, { command, args })));
  };
  const drawn = {};
  for (const steps of MACRO_SIZES) {
    for (let round = 0; round < OPEN_RUNS; round += 1) {
      for (const [kind, before] of [['cold', { kind: 'script', id: SMALL_SCRIPT }], ['warm', { kind: 'macro', id: TINY }]]) {
        const name = `${kind} open, ${steps.toLocaleString('en')} steps`;
        const { ms, rows } = await run(inPage(openMacro, { id: bigMacroId(steps), steps, before, fromAnswer }));
        add(name, ms);
        await addAnswer(name, 'load_macro', { id: bigMacroId(steps) });
        drawn[steps] = Math.max(drawn[steps] ?? 0, rows);
      }
    }
  }
  console.log(`${label}: step rows drawn after an open: ${MACRO_SIZES.map((steps) => `${drawn[steps]} of ${steps}`).join(', ')}`);
  for (let round = 0; round < SCRIPT_RUNS; round += 1) {
    const { id, seed } = BIG_SCRIPTS[round % 2];
    add('show a 524,288-byte script', await run(inPage(showScript, { id, firstLine: `# benchmark ${seed}`, fromAnswer })));
    await addAnswer('show a 524,288-byte script', 'load_script', { id });
  }
  // A macro shown brings the macro tab, whose search is measured, to the front: a render
  // after the one that shows the macro, and until then the search field found is the
  // script tab's, which that render takes away.
  await run(inPage(async (id) => {
    await store().selectMacro(id);
    await until(() => document.querySelector('[data-testid=step-count]')?.textContent === '1', 'the tiny macro');
    await until(() => document.querySelector('[data-tab=rec]')?.getAttribute('aria-pressed') === 'true', 'the macro tab');
  }, TINY));
  const texts = searchTexts();
  const { times, rows } = await run(inPage(searchKeystrokes, { texts }));
  const matching = seed.macros.filter((macro) => macro.name.includes(texts.at(-1))).length;
  if (rows !== matching) throw new Error(`${label}: the search left ${rows} rows, not ${matching}`);
  figures[`search keystroke in ${LIBRARY_SIZE.toLocaleString('en')} macros, to the next frame`] = times;
  return { figures, answers };
}

// The page past its first-run dialogs, in English, with the whole library in its store.
const READY = `(async () => { ${PAGE_KIT};
  await until(() => window.__dovrenikInspect && store().macros.length === ${LIBRARY_SIZE} && store().scripts.length === 3, 'the library');
  return true; })()`;

async function inRealApp(seed) {
  const configHome = process.env.XDG_CONFIG_HOME;
  if (!configHome || !process.env.DISPLAY) throw new Error('run under tests/platform/x11/run-with-x');
  writeLibrary(configHome, seed);
  const session = await startApp(app);
  try {
    await passFirstRun(session.run);
    await session.run(READY);
    return await measureAll(session.run, 'real app', seed, { fromAnswer: false, answersAlone: true });
  } finally {
    await session.close();
  }
}

async function inChromium(seed) {
  const server = await servePage(dist);
  const desktop = await fakeDesktop(server.origin, { seed, firstRunSeen: true });
  try {
    await desktop.context.addInitScript(() => localStorage.setItem('dovrenik_lang', 'en'));
    const page = await desktop.openWindow('main');
    const run = async (source) => page.evaluate(source);
    await run(READY);
    await run(inPage(markAnswers, null));
    return await measureAll(run, 'chromium', seed, { fromAnswer: true, answersAlone: false });
  } finally {
    await desktop.close();
    await server.close();
  }
}

async function main() {
  if (!fs.existsSync(app) || !fs.existsSync(CHROMIUM) || !fs.existsSync(path.join(dist, 'index.html'))) {
    console.log('page in the real app: skipped (needs the built app, the built page and /usr/bin/chromium)');
    return;
  }
  const seed = library();
  const real = await inRealApp(seed);
  const peer = await inChromium(seed);
  console.log('page in the real app (WebKitGTK, from the call) beside chromium with the fake native side (from its answer):');
  for (const [name, values] of Object.entries(real.figures)) {
    const limit = name.includes('open') ? OPEN_LIMIT_MS : name.includes('script') ? SCRIPT_LIMIT_MS : KEYSTROKE_LIMIT_MS;
    reportBeside(name, values, peer.figures[name], limit, name.includes('keystroke') ? 0.95 : 1);
    if (real.answers[name]) note(`of the app's figure, the native answer alone: median ${stats(real.answers[name]).median.toFixed(1)} ms`);
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
