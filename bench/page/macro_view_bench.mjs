// Page benchmarks of the macro view, in chromium against the built page (ui/dist) with the
// fake native side: a macro at the recorder's cap of 50,000 steps opened, a progress event
// moving the highlight (and the scroll), and the JS heap with that macro open.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { fakeDesktop } from '../../ui/test/browser/browserFake.js';
import { servePage } from '../../ui/test/browser/pageServer.js';
import { recordedSteps } from './fixtures.mjs';
import { note, report, stats } from './report.mjs';

const STEPS = 50000;
const OPEN_LIMIT_MS = 500;
const FRAME_MS = 16;
const HEAP_LIMIT_MB = 150;
const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../ui/dist');

// From the moment the macro's answer reaches the page until the frame after its view is
// drawn. The fake's own transport (a browser binding that copies 50,000 steps) is timed
// apart: in the app the answer comes over the native bridge.
async function openTimes(page, grouping) {
  await page.evaluate((on) => localStorage.setItem('dovrenik_group_mouse_moves', String(on)), grouping);
  await page.reload();
  await page.waitForFunction(() => window.__dovrenikInspect !== undefined);
  await page.evaluate(() => {
    const invoke = window.__dovrenikFakeInvoke;
    window.__dovrenikFakeInvoke = (...args) =>
      invoke(...args).then((answer) => {
        window.__answeredAt = performance.now();
        return answer;
      });
  });
  const open = [];
  const transport = [];
  for (let run = 0; run < 8; run += 1) {
    await page.evaluate(() => window.__dovrenikInspect.appState().selectMacro('tiny'));
    await page.waitForSelector('[data-testid=macro-view]');
    const [page_ms, transport_ms] = await page.evaluate(async () => {
      const started = performance.now();
      await window.__dovrenikInspect.appState().selectMacro('big');
      await new Promise((resolve) => {
        const check = () => {
          // A long macro's rows follow its header by a frame: the open ends once they are drawn.
          const shown = document.querySelector('[data-testid=step-count]')?.textContent === '50000' &&
            document.querySelector('[data-testid=step-row], [data-testid=step-group]');
          if (shown) requestAnimationFrame(() => resolve());
          else requestAnimationFrame(check);
        };
        check();
      });
      return [performance.now() - window.__answeredAt, window.__answeredAt - started];
    });
    open.push(page_ms);
    transport.push(transport_ms);
  }
  return { open, transport };
}

// Progress across the macro, one change a frame: the time from the store change until the
// DOM holds the highlighted row (in view, for jumps), seen by a mutation observer; the row
// must then also be there in the very next animation frame.
async function progressTimes(page, stride, count = Infinity) {
  return page.evaluate(async ({ total, stride: step, count: limit }) => {
    const store = window.__dovrenikInspect.appState;
    const list = document.querySelector('[data-testid=step-list]');
    const scroller = document.querySelector('[data-testid=macro-steps-scroll]');
    const highlighted = (index) => {
      const row = list.querySelector(`[data-testid=step-row][data-index="${index}"]`);
      if (!row || row.dataset.active !== 'true') return false;
      if (step === 1) return true;
      const box = row.getBoundingClientRect();
      const view = scroller.getBoundingClientRect();
      return box.top >= view.top - 1 && box.bottom <= view.bottom + 1;
    };
    const times = [];
    for (let index = 0, n = 0; index < total && n < limit; index += step, n += 1) {
      const started = performance.now();
      const done = new Promise((resolve) => {
        const observer = new MutationObserver(() => {
          if (!highlighted(index)) return;
          observer.disconnect();
          resolve(performance.now() - started);
        });
        observer.observe(list, { subtree: true, childList: true, attributes: true });
      });
      store().setProgress({ step_index: index, total });
      times.push(await done);
      await new Promise((resolve) => requestAnimationFrame(() => resolve()));
      if (!highlighted(index)) throw new Error(`row ${index} not highlighted in the next frame`);
    }
    store().setProgress(null);
    return times;
  }, { total: STEPS, stride, count: Number.isFinite(count) ? count : STEPS });
}

async function main() {
  const server = await servePage(dist);
  const desktop = await fakeDesktop(server.origin, {
    seed: { macros: [{ id: 'big', name: 'Recording', events: recordedSteps(STEPS) }, { id: 'tiny', name: 'Tiny', events: [{ type: 'wait', delay: 1 }] }] },
  });
  try {
    const page = await desktop.openWindow('main');
    await page.waitForFunction(() => window.__dovrenikInspect !== undefined);
    for (const grouping of [true, false]) {
      const { open, transport } = await openTimes(page, grouping);
      report(`open a 50,000-step macro, ${grouping ? 'grouped' : 'ungrouped'}`, open, OPEN_LIMIT_MS);
      note(`the fake's transport of that answer: median ${stats(transport).median.toFixed(0)} ms, not counted`);
    }
    report('progress, step by step: highlight drawn', await progressTimes(page, 1, 600), FRAME_MS, 'ms', 0.95);
    report('progress, jumps of 997 steps: row in view', await progressTimes(page, 997), FRAME_MS, 'ms', 0.95);
    const client = await page.context().newCDPSession(page);
    await client.send('HeapProfiler.collectGarbage');
    const { usedSize } = await client.send('Runtime.getHeapUsage');
    report('JS heap with the macro open (MB)', [usedSize / 1024 / 1024], HEAP_LIMIT_MB, 'MB');
  } finally {
    await desktop.close();
    await server.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
