// Speed of the library sidebar in Debian's chromium against the built page with the fake
// native side: a library of 10,000 macros rendered after the list answer, one search
// keystroke, and the pointer moves of a drag. Prints the figures beside their budgets.
import { existsSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { CHROMIUM, fakeDesktop } from '../../ui/test/browser/browserFake.js';
import { servePage } from '../../ui/test/browser/pageServer.js';
import { macroLibrary } from '../../ui/test/browser/sidebar/sidebarPage.mjs';
import { report } from './report.mjs';

const LIBRARY_SIZE = 10000;
const RENDER_RUNS = 5;
const KEYSTROKES = 24;
const DRAG_MOVES = 120;
const FRAME_MS = 16;

const dist = resolve(dirname(fileURLToPath(import.meta.url)), '../../ui/dist');
if (!existsSync(CHROMIUM) || !existsSync(resolve(dist, 'index.html'))) {
  console.log('sidebar bench: skipped (needs /usr/bin/chromium and a built page in ui/dist)');
  process.exit(0);
}

// Notes in the page when the list answer arrives and when its rows are first laid out
// and painted (the first frame after the rows appear).
const timingProbe = () => {
  for (const key of ['dovrenik_help_seen', 'dovrenik_onboarding_v1', 'dovrenik_platform_setup_v1']) {
    localStorage.setItem(key, '1');
  }
  localStorage.setItem('dovrenik_lang', 'en');
  // The fake's binding is installed after this script: wrap it when it is set.
  let invoke = null;
  const timed = (name, args) =>
    invoke(name, args).then((answer) => {
      if (name === 'list_macros') window.__listAnsweredAt = performance.now();
      return answer;
    });
  Object.defineProperty(window, '__dovrenikFakeInvoke', {
    configurable: true,
    get: () => (invoke ? timed : undefined),
    set: (binding) => {
      invoke = binding;
    },
  });
  new MutationObserver((_, observer) => {
    if (window.__listAnsweredAt === undefined || !document.querySelector('[data-item-id]')) return;
    observer.disconnect();
    requestAnimationFrame(() =>
      setTimeout(() => {
        window.__rowsShownAt = performance.now();
      }, 0),
    );
  }).observe(document, { childList: true, subtree: true });
};

async function measureRender(server, seed) {
  const desktop = await fakeDesktop(server.origin, { seed });
  await desktop.context.addInitScript(timingProbe);
  const page = await desktop.openWindow('main');
  await page.waitForFunction(() => window.__rowsShownAt !== undefined, null, { timeout: 60000 });
  const elapsed = await page.evaluate(() => window.__rowsShownAt - window.__listAnsweredAt);
  return { desktop, page, elapsed };
}

async function measureKeystrokes(page) {
  const search = page.getByPlaceholder('🔍 Search…');
  await search.click();
  await page.evaluate(() => {
    window.__keystrokes = [];
    // From the input event (before React's own listener) to the list's new rows in the
    // document with style and layout done: React redraws in the same task, and the
    // mutation records come right after it.
    document.addEventListener('input', () => {
      const started = performance.now();
      const observer = new MutationObserver(() => {
        observer.disconnect();
        document.body.getBoundingClientRect();
        window.__keystrokes.push(performance.now() - started);
      });
      observer.observe(document.getElementById('root'), {
        childList: true,
        subtree: true,
        attributes: true,
        characterData: true,
      });
    }, true);
  });
  // Each step is the field's text after one more key: narrowing ("m" … "macro 01234"),
  // then alternating between deleting the last character and typing it anew. The text is
  // entered as one input event, so the figure holds the page's work and not the key-up
  // handling that follows a real press.
  const texts = [];
  const word = 'macro 01234';
  for (let length = 1; length <= word.length; length += 1) texts.push(word.slice(0, length));
  while (texts.length < KEYSTROKES) texts.push(texts.length % 2 ? word.slice(0, -1) : word);
  for (const text of texts) await search.fill(text);
  return page.evaluate(() => window.__keystrokes);
}

// The pointer moves of one drag over the list: the time the page spends on each move.
async function measureDrag(page) {
  await page.getByPlaceholder('🔍 Search…').fill('');
  await page.evaluate(() => {
    window.__moves = [];
    let started = 0;
    document.addEventListener('pointermove', () => {
      started = performance.now();
    }, true);
    // Registered after the drag's own listener (added on the press), so it runs after it.
    window.addEventListener('pointerdown', () => {
      window.addEventListener('pointermove', () => {
        document.body.getBoundingClientRect();
        window.__moves.push(performance.now() - started);
      });
    }, { once: true });
  });
  const grip = await page.locator('#root [data-item-id] span[title]').first().boundingBox();
  const list = await page.locator('[data-testid="library-rows"]').boundingBox();
  await page.mouse.move(grip.x + 3, grip.y + 5);
  await page.mouse.down();
  for (let i = 1; i <= DRAG_MOVES; i += 1) {
    const y = grip.y + 5 + ((i * 7) % Math.max(1, list.height - 20));
    await page.mouse.move(grip.x + 40, y);
  }
  await page.mouse.up();
  return page.evaluate(() => window.__moves);
}

const server = await servePage(dist);
const seed = { macros: macroLibrary(LIBRARY_SIZE) };
const renders = [];
let last = null;
for (let run = 0; run < RENDER_RUNS; run += 1) {
  if (last) await last.desktop.close();
  last = await measureRender(server, seed);
  renders.push(last.elapsed);
}
report(`sidebar: render of ${LIBRARY_SIZE} macros after the list answer`, renders, 200);
report(`sidebar: search keystroke in ${LIBRARY_SIZE} macros`, await measureKeystrokes(last.page), FRAME_MS);
report(`sidebar: drag pointer move in ${LIBRARY_SIZE} macros`, await measureDrag(last.page), FRAME_MS);
await last.desktop.close();
await server.close();
