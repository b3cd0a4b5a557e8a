// The run header and the macro view of the built page in Debian's chromium, with real
// layout and pointer clicks, against the fake native side.
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { BROWSER_NEEDS, CHROMIUM, expectBrowserAndPage, fakeDesktop } from '../browserFake.js';
import { servePage } from '../pageServer.js';
import { until } from '../until.js';

const dist = resolve('dist');
const ready = existsSync(CHROMIUM) && existsSync(resolve(dist, 'index.html'));
it(BROWSER_NEEDS, () => expectBrowserAndPage(dist));
const MACRO = 'm-long';
const steps = Array.from({ length: 400 }, (_, i) =>
  i % 10 < 4 ? { type: 'mouse_move', delay: 5, x: i, y: i * 2 } : { type: 'key_down', delay: 10, vk: 65 + (i % 26) });
const BIG = 'm-big';
const bigSteps = Array.from({ length: 5000 }, (_, i) =>
  i % 2 ? { type: 'wait', delay: i } : { type: 'key_down', delay: 1, vk: 65 + (i % 26) });
const SEED = {
  macros: [{ id: MACRO, name: 'Long', events: steps }, { id: BIG, name: 'Big', events: bigSteps }],
  scripts: [{ id: 's-1', name: 'Other', content: 'WAIT 1\n' }],
};
const ROWS = '[data-testid=step-row], [data-testid=step-group]';


let server;
let desktop;
let page;
const pageErrors = [];

describe.runIf(ready)('the macro view in chromium', () => {
  beforeAll(async () => {
    server = await servePage(dist);
    desktop = await fakeDesktop(server.origin, { seed: SEED, firstRunSeen: true });
    page = await desktop.openWindow('main');
    page.on('pageerror', (error) => pageErrors.push(String(error)));
    await until(() => page.evaluate(() => !!window.__dovrenikInspect), 'the page');
    await page.evaluate(() => localStorage.setItem('dovrenik_lang', 'en'));
    await page.reload();
    await until(() => page.evaluate(() => !!window.__dovrenikInspect), 'the page again');
    await page.evaluate((id) => window.__dovrenikInspect.appState().selectMacro(id), MACRO);
    await page.getByTestId('macro-view').waitFor();
  });
  afterAll(async () => {
    await desktop?.close();
    await server?.close();
  });

  it('draws only the rows in view, and Play with a double click starts once', async () => {
    const drawn = await page.locator('[data-testid=step-row], [data-testid=step-group]').count();
    expect(drawn).toBeGreaterThan(10);
    expect(drawn).toBeLessThan(200);
    await page.getByRole('button', { name: '▶ Play (F5)' }).dblclick();
    await until(() => desktop.fake.callsOf('start_playback').length === 1, 'the start');
    await page.getByRole('button', { name: '⏹ Stop (F5)' }).waitFor();
    expect(desktop.fake.callsOf('start_playback').map((call) => call.args)).toEqual([{ id: MACRO, speed: 1, loopCount: 1 }]);
  });

  it('a progress event marks the played row and scrolls it into view', async () => {
    desktop.fake.emit('playback_progress', { step_index: 395, total: 400 });
    const row = page.locator('[data-testid=step-row][data-index="395"]');
    await row.waitFor();
    await until(() => row.evaluate((element) => element.dataset.active === 'true'), 'the mark');
    await until(async () => {
      const box = await row.boundingBox();
      const view = await page.getByTestId('macro-steps-scroll').boundingBox();
      return box && view && box.y >= view.y - 1 && box.y + box.height <= view.y + view.height + 1;
    }, 'the row in view');
    expect(await page.getByTestId('run-progress').textContent()).toContain('396 / 400');
    await page.getByRole('button', { name: '⏹ Stop (F5)' }).click();
    await page.getByRole('button', { name: '▶ Play (F5)' }).waitFor();
  });

  it('steps that come far faster than frames keep the marked row inside the visible list', async () => {
    await page.evaluate((id) => window.__dovrenikInspect.appState().selectMacro(id), BIG);
    await until(() => page.getByTestId('step-count').evaluate((e) => e.textContent === '5000'), 'the big macro');
    const markInView = () => page.evaluate(() => {
      const row = document.querySelector('[data-testid=step-row][data-active=true]');
      const view = document.querySelector('[data-testid=macro-steps-scroll]').getBoundingClientRect();
      if (!row) return null;
      const box = row.getBoundingClientRect();
      return { index: Number(row.dataset.index), inside: box.top >= view.top - 1 && box.bottom <= view.bottom + 1 };
    });
    // About 400 a second, as a replay at four times its speed sends them.
    let step = 0;
    const timer = setInterval(() => {
      desktop.fake.emit('playback_progress', { step_index: step, total: 5000 });
      step = Math.min(step + 1, 4999);
    }, 2.5);
    const seen = [];
    try {
      await until(() => step > 200, 'the first steps');
      while (seen.length < 12) {
        const mark = await markInView();
        if (mark && mark.index > 0) seen.push(mark);
        await new Promise((r) => setTimeout(r, 60));
      }
    } finally {
      clearInterval(timer);
    }
    expect(seen.filter((mark) => !mark.inside)).toEqual([]);
    expect(seen.at(-1).index).toBeGreaterThan(seen[0].index);
    desktop.fake.emit('playback_stopped', 'Big');
    await until(() => page.evaluate(() => window.__dovrenikInspect.appState().playbackProgress === null), 'the end');
    await page.evaluate((id) => window.__dovrenikInspect.appState().selectMacro(id), MACRO);
    await until(() => page.getByTestId('step-count').evaluate((e) => e.textContent === '400'), 'the long macro again');
  });

  it('the hover buttons of a group move and delete the whole run', async () => {
    await page.getByTestId('macro-steps-scroll').evaluate((element) => element.scrollTo({ top: 0 }));
    const group = page.locator('[data-testid=step-group][data-start="10"]');
    await group.waitFor();
    await group.hover();
    await group.getByTitle('Move Up').click();
    await until(() => desktop.fake.callsOf('move_macro_event').length === 1, 'the move');
    expect(desktop.fake.callsOf('move_macro_event')[0].args).toEqual({ id: MACRO, from: 9, to: 13 });
    page.once('dialog', (dialog) => dialog.accept());
    const moved = page.locator('[data-testid=step-group][data-start="9"]');
    await moved.hover();
    await moved.getByTitle('Delete').click();
    await until(() => desktop.fake.callsOf('delete_macro_events_range').length === 1, 'the deletion');
    expect(desktop.fake.callsOf('delete_macro_events_range')[0].args).toEqual({ id: MACRO, start: 9, count: 4 });
    expect(pageErrors).toEqual([]);
  });

  // Every row the page creates while the macro opens is counted as it enters the tree, so a
  // first drawing of the whole list counts even when it is cut down before the paint.
  it('opening a 5,000-step macro, cold or warm, creates only the rows near the view', async () => {
    const cases = [
      ['cold, after a script', () => window.__dovrenikInspect.appState().selectScript('s-1'), () => !document.querySelector('[data-testid=macro-view]')],
      ['warm, after another macro', () => window.__dovrenikInspect.appState().selectMacro('m-long'), () =>
        window.__dovrenikInspect.appState().selectedMacro?.id === 'm-long' && document.querySelector('[data-testid=step-row]')],
    ];
    for (const [name, showBefore, shownBefore] of cases) {
      await page.evaluate(showBefore);
      await page.waitForFunction(shownBefore);
      const opened = await page.evaluate(async ({ id, rows }) => {
        let created = 0;
        const originals = { appendChild: Node.prototype.appendChild, insertBefore: Node.prototype.insertBefore };
        const counting = (original) => function (node, ...rest) {
          if (node instanceof Element && node.matches(rows)) created += 1;
          return original.call(this, node, ...rest);
        };
        Node.prototype.appendChild = counting(originals.appendChild);
        Node.prototype.insertBefore = counting(originals.insertBefore);
        try {
          await window.__dovrenikInspect.appState().selectMacro(id);
          await new Promise((resolve) => {
            // A long macro's rows follow its header by a frame.
            const shown = () => document.querySelector('[data-testid=step-count]')?.textContent === '5000' && document.querySelector(rows);
            const check = () => (shown() ? resolve() : requestAnimationFrame(check));
            check();
          });
        } finally {
          Object.assign(Node.prototype, originals);
        }
        const view = document.querySelector('[data-testid=macro-steps-scroll]').getBoundingClientRect();
        const drawn = [...document.querySelectorAll(rows)].map((row) => {
          const box = row.getBoundingClientRect();
          return { index: Number(row.dataset.index), top: box.top - view.top, bottom: box.bottom - view.top };
        });
        return { created, drawn, height: view.height };
      }, { id: BIG, rows: ROWS });
      const { created, drawn, height } = opened;
      expect(drawn.length, name).toBeGreaterThan(5);
      expect(drawn[0].index, name).toBe(0);
      // Rows within the list's margin of 120 px (and one row) around the view.
      for (const row of drawn) {
        expect(row.bottom, name).toBeGreaterThan(-160);
        expect(row.top, name).toBeLessThan(height + 160);
      }
      expect(created, name).toBeLessThanOrEqual(2 * drawn.length + 10);
    }
    expect(pageErrors).toEqual([]);
  });
});
