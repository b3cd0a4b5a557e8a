// Page benchmarks of the script editor, in chromium against the built page (ui/dist) with
// the fake native side: a script at the 524,288-byte limit shown in the editor, a
// keystroke painted while its validation is under way, and the page's compressed JS.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { fakeDesktop } from '../../ui/test/browser/browserFake.js';
import { servePage } from '../../ui/test/browser/pageServer.js';
import { scriptOfSize } from './fixtures.mjs';
import { report } from './report.mjs';

const LIMIT_BYTES = 524288;
const SHOW_LIMIT_MS = 300;
const FRAME_MS = 16;
const BROTLI_LIMIT_BYTES = 350 * 1024;
const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../ui/dist');
const distAssets = path.join(dist, 'assets');

async function showBigScript(session) {
  const times = [];
  for (let run = 0; run < 10; run += 1) {
    const id = run % 2 === 0 ? 'big-a' : 'big-b';
    times.push(
      await session.page.evaluate(async (scriptId) => {
        const firstLine = scriptId === 'big-a' ? '# benchmark a' : '# benchmark b';
        const started = performance.now();
        await window.__dovrenikInspect.appState().selectScript(scriptId);
        await new Promise((resolve) => {
          const check = () => {
            const line = document.querySelector('.cm-content .cm-line');
            if (line && line.textContent === firstLine) requestAnimationFrame(() => resolve());
            else requestAnimationFrame(check);
          };
          check();
        });
        return performance.now() - started;
      }, id),
    );
  }
  report('show a 524,288-byte script', times, SHOW_LIMIT_MS);
}

// Keystroke to paint, as the browser's event timing measures an interaction: from the key
// press until the next frame is presented after all of its handlers ran (in steps of 8 ms;
// interactions that take under 16 ms are not reported and count as one frame or less).
async function keystrokeWhileValidating(session, id, label) {
  const { page } = session;
  await session.selectScript(id);
  await page.waitForTimeout(300);
  await page.click('.cm-content');
  await page.keyboard.press('Control+End');
  await page.evaluate(() => {
    window.__interactions = new Map();
    window.__keyObserver?.disconnect();
    window.__keyObserver = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        if (!entry.interactionId || !entry.name.startsWith('key')) continue;
        const seen = window.__interactions.get(entry.interactionId) ?? 0;
        window.__interactions.set(entry.interactionId, Math.max(seen, entry.duration));
      }
    });
    window.__keyObserver.observe({ type: 'event', durationThreshold: 16 });
  });
  // Entries of the click and Ctrl+End above may still be on their way.
  await page.waitForTimeout(300);
  await page.evaluate(() => window.__interactions.clear());
  const keystrokes = 40;
  const validationsBefore = (await session.calls('validate_script')).length;
  for (let key = 0; key < keystrokes; key += 1) {
    await page.keyboard.press('a');
    await page.waitForTimeout(60);
  }
  await page.waitForTimeout(500);
  const slow = await page.evaluate(() => [...window.__interactions.values()]);
  const validations = (await session.calls('validate_script')).length - validationsBefore;
  if (validations !== keystrokes) throw new Error(`expected ${keystrokes} validations, saw ${validations}`);
  const durations = [...slow, ...Array(Math.max(0, keystrokes - slow.length)).fill(FRAME_MS)];
  report(`keystroke to paint, ${label}`, durations, FRAME_MS, 'ms', 0.5);
  console.log(`${''.padEnd(44)} ${slow.filter((d) => d > FRAME_MS).length} of ${keystrokes} keystrokes took longer than a frame`);
}

function compressedPageScript() {
  const files = fs.readdirSync(distAssets).filter((name) => name.endsWith('.js'));
  const total = files.reduce((sum, name) => {
    const compressed = zlib.brotliCompressSync(fs.readFileSync(path.join(distAssets, name)), {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 },
    });
    return sum + compressed.length;
  }, 0);
  report('page JS, Brotli (KiB)', [total / 1024], BROTLI_LIMIT_BYTES / 1024, 'KiB');
}

// Opens the built page with the fake; answers of validation stay held back for the whole
// measurement, so every keystroke is typed while its validation is under way.
async function openSession(scripts) {
  const server = await servePage(dist);
  const desktop = await fakeDesktop(server.origin, { seed: { scripts }, firstRunSeen: true });
  desktop.fake.hold('validate_script', 100000);
  const page = await desktop.openWindow('main');
  await page.waitForFunction(() => window.__dovrenikInspect !== undefined);
  return {
    page,
    selectScript: (id) => page.evaluate((scriptId) => window.__dovrenikInspect.appState().selectScript(scriptId), id),
    calls: async (name) => desktop.fake.callsOf(name).map((call) => call.args),
    close: async () => {
      await desktop.close();
      await server.close();
    },
  };
}

const session = await openSession([
  { id: 'big-a', name: 'Big A', content: scriptOfSize(LIMIT_BYTES, 'a') },
  { id: 'big-b', name: 'Big B', content: scriptOfSize(LIMIT_BYTES, 'b') },
  { id: 'small', name: 'Small', content: 'WAIT 100\n' },
]);
try {
  await showBigScript(session);
  await keystrokeWhileValidating(session, 'small', 'a 9-byte script');
  await keystrokeWhileValidating(session, 'big-a', 'a 524,288-byte script');
} finally {
  await session.close();
}
compressedPageScript();
process.exit(process.exitCode ?? 0);
