// The library sidebar of the built page in Debian's chromium with the fake native side:
// what needs a real layout and a real pointer (drag ordering, the windowed list).
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { BROWSER_NEEDS, CHROMIUM, expectBrowserAndPage, fakeDesktop } from './browserFake.js';
import { servePage } from './pageServer.js';
import { dragRow, macroLibrary, rowNames, uuidOf } from './sidebar/sidebarPage.mjs';

const dist = resolve('dist');
const ready = existsSync(CHROMIUM) && existsSync(resolve(dist, 'index.html'));
it(BROWSER_NEEDS, () => expectBrowserAndPage(dist));
let server;
let desktop;

// The main window with the first-run dialogs already seen and the list shown.
async function openSidebar(seed) {
  desktop = await fakeDesktop(server.origin, { seed, firstRunSeen: true });
  await desktop.context.addInitScript(() => localStorage.setItem('dovrenik_lang', 'en'));
  const page = await desktop.openWindow('main');
  await page.waitForSelector('[data-item-id]');
  return page;
}

// Seeded items list newest first: the last one seeded is at the top.
const seedShowing = (names, folderOf = () => null) =>
  [...names].reverse().map((name, index) => ({ id: uuidOf(100 + index), name, folder: folderOf(name), events: [] }));
const idOf = (page, name) =>
  page.$$eval('[data-item-id]', (rows, wanted) => rows.find((row) => row.querySelector('span.truncate')?.textContent === wanted)?.dataset.itemId, name);

describe.runIf(ready)('library sidebar in chromium', () => {
  beforeAll(async () => {
    server = await servePage(dist);
  });
  afterAll(async () => server?.close());
  afterEach(async () => desktop?.close());

  it.each([
    ['down: after the target', 'a', 'c', ['b', 'c', 'a', 'd']],
    ['up: before the target', 'd', 'b', ['a', 'd', 'b', 'c']],
    ['onto itself: nothing', 'b', 'b', ['a', 'b', 'c', 'd']],
  ])('drags a row %s', async (_, from, to, expected) => {
    const page = await openSidebar({ macros: seedShowing(['a', 'b', 'c', 'd']) });
    await dragRow(page, await idOf(page, from), await idOf(page, to));
    expect(await rowNames(page)).toEqual(expected);
    expect(desktop.fake.calls.map((call) => call.name)).not.toContain('set_macro_folder');
  });

  it('floats a dimmed copy, marks the row under the pointer and cleans everything up on release', async () => {
    const page = await openSidebar({ macros: seedShowing(['a', 'b', 'c']) });
    const a = await idOf(page, 'a');
    const c = await idOf(page, 'c');
    let during;
    await dragRow(page, a, c, {
      beforeRelease: async () => {
        during = await page.evaluate((source) => {
          const copy = [...document.body.children].find((element) => element.dataset.itemId === source);
          const style = copy && getComputedStyle(copy);
          return {
            copy: copy ? { position: style.position, opacity: style.opacity, pointer: style.pointerEvents, background: style.backgroundColor } : null,
            sourceOpacity: document.querySelector(`#root [data-item-id="${source}"]`).style.opacity,
            marked: [...document.querySelectorAll('[data-dragover="true"]')].map((row) => row.dataset.itemId),
          };
        }, a);
      },
    });
    expect(during).toEqual({
      copy: { position: 'fixed', opacity: '0.8', pointer: 'none', background: 'rgb(51, 65, 85)' },
      sourceOpacity: '0.3',
      marked: [c],
    });
    const after = await page.evaluate(() => ({
      copies: [...document.body.children].filter((element) => element.dataset.itemId).length,
      marked: document.querySelectorAll('[data-dragover]').length,
      dimmed: [...document.querySelectorAll('[data-item-id]')].filter((row) => row.style.opacity !== '').length,
    }));
    expect(after).toEqual({ copies: 0, marked: 0, dimmed: 0 });
  });

  it('does not drag with the secondary button nor while a row is being renamed', async () => {
    const page = await openSidebar({ macros: seedShowing(['a', 'b', 'c']) });
    const a = await idOf(page, 'a');
    const c = await idOf(page, 'c');
    const grip = await page.locator(`[data-item-id="${a}"] span[title]`).boundingBox();
    const target = await page.locator(`[data-item-id="${c}"]`).boundingBox();
    await page.mouse.move(grip.x + 3, grip.y + 5);
    await page.mouse.down({ button: 'right' });
    await page.mouse.move(grip.x + 3, target.y + 10, { steps: 4 });
    expect(await page.locator('[data-dragover]').count()).toBe(0);
    await page.mouse.up({ button: 'right' });
    expect(await rowNames(page)).toEqual(['a', 'b', 'c']);

    await page.locator(`[data-item-id="${c}"]`).hover();
    await page.locator(`[data-item-id="${c}"] button[title="Menu"]`).click();
    await page.getByText('Rename').click();
    await dragRow(page, a, await idOf(page, 'b'));
    expect(await page.locator('[data-testid="rename-field"]').count()).toBe(0);
    expect(await rowNames(page)).toEqual(['a', 'b', 'c']);
  });

  it('keeps the dragged order: an item dragged into another folder stays in its own, a new one comes first', async () => {
    const folderOf = (name) => (name.startsWith('w') ? 'work' : null);
    const page = await openSidebar({ macros: seedShowing(['r1', 'r2', 'w1', 'w2'], folderOf) });
    expect(await rowNames(page)).toEqual(['r1', 'r2', 'w1', 'w2']);
    await dragRow(page, await idOf(page, 'r1'), await idOf(page, 'w2'));
    expect(await rowNames(page)).toEqual(['r2', 'r1', 'w1', 'w2']);
    await dragRow(page, await idOf(page, 'w2'), await idOf(page, 'w1'));
    expect(await rowNames(page)).toEqual(['r2', 'r1', 'w2', 'w1']);
    // Only the order changed: no folder was written.
    expect(desktop.fake.callsOf('set_macro_folder')).toEqual([]);

    await page.locator(`[data-item-id="${await idOf(page, 'w1')}"]`).hover();
    await page.locator(`[data-item-id="${await idOf(page, 'w1')}"] button[title="Menu"]`).click();
    await page.getByText('Duplicate').click();
    await page.getByText('w1 (Copy)').waitFor();
    expect(await rowNames(page)).toEqual(['r2', 'r1', 'w1 (Copy)', 'w2', 'w1']);
  });

  it('windows a long list: the rows in view are in the document, and scrolling brings the last ones', async () => {
    const page = await openSidebar({ macros: macroLibrary(3000) });
    const inDocument = await page.locator('#root [data-item-id]').count();
    expect(inDocument).toBeGreaterThan(10);
    expect(inDocument).toBeLessThan(120);
    await page.locator('[data-testid="library-rows"]').evaluate((list) => {
      list.scrollTop = list.scrollHeight;
    });
    // The oldest item of the last folder group ("daily") is the last row.
    await page.getByText('macro 00011', { exact: true }).waitFor();
    await page.getByText('macro 00011', { exact: true }).click();
    await expect.poll(() => desktop.fake.callsOf('load_macro').map((call) => call.args.id)).toEqual([uuidOf(11)]);
    // Still scrolled to the bottom, a search leaves 10 items: they are shown.
    await page.getByPlaceholder('🔍 Search…').fill('macro 0299');
    await expect.poll(() => rowNames(page)).toHaveLength(10);
  });
});
