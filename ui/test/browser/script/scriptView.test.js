// The script view of the built page in Debian's chromium, driven with real key presses and
// pointer moves, against the fake native side.
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { BROWSER_NEEDS, CHROMIUM, expectBrowserAndPage, fakeDesktop } from '../browserFake.js';
import { servePage } from '../pageServer.js';
import { until } from '../until.js';

const dist = resolve('dist');
const ready = existsSync(CHROMIUM) && existsSync(resolve(dist, 'index.html'));
it(BROWSER_NEEDS, () => expectBrowserAndPage(dist));
const SEED = {
  scripts: [{ id: 's-1', name: 'Login', content: 'SET x 3.5\nIF $x >= 10 # big\nWAIT 100' }],
};
// Stand-in for the parser: every line holding "BAD" is faulty.
const fakeParse = ({ content }) =>
  content
    .split('\n')
    .map((line, index) => (line.includes('BAD') ? { line: index + 1, message: 'なにか変です' } : null))
    .filter(Boolean);


let server;
let desktop;
let page;
const pageErrors = [];
const calls = (name) => desktop.fake.callsOf(name).map((call) => call.args);
const editorText = () =>
  page.evaluate(() => [...document.querySelectorAll('.cm-line')].map((line) => line.textContent).join('\n'));

describe.runIf(ready)('the script view in chromium', () => {
  beforeAll(async () => {
    server = await servePage(dist);
    desktop = await fakeDesktop(server.origin, { seed: SEED, firstRunSeen: true });
    desktop.fake.override('validate_script', fakeParse);
    desktop.fake.override('get_cursor_pos', () => ({ x: 640, y: 400 }));
    page = await desktop.openWindow('main');
    page.on('pageerror', (error) => pageErrors.push(String(error)));
    await desktop.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.origin });
    await until(() => page.evaluate(() => !!window.__dovrenikInspect), 'the page');
    await page.evaluate(() => localStorage.setItem('dovrenik_lang', 'en'));
    await page.reload();
    await until(() => page.evaluate(() => !!window.__dovrenikInspect), 'the page in English');
    await page.evaluate(() => window.__dovrenikInspect.appState().selectScript('s-1'));
    await page.waitForSelector('.cm-content');
  });
  afterAll(async () => {
    await desktop?.close();
    await server?.close();
  });

  it('colours SCR tokens with the page theme over One Dark', async () => {
    const styles = await page.evaluate(() => {
      const look = (text) => {
        const span = [...document.querySelectorAll('.cm-line span')].find((s) => s.textContent === text);
        const style = getComputedStyle(span);
        return [style.color, style.fontWeight, style.fontStyle];
      };
      return { SET: look('SET'), x: look('x'), num: look('3.5'), v: look('$x'), op: look('>='), c: look('# big') };
    });
    expect(styles).toEqual({
      SET: ['rgb(198, 120, 221)', '700', 'normal'],
      x: ['rgb(152, 195, 121)', '400', 'normal'],
      num: ['rgb(209, 154, 102)', '400', 'normal'],
      v: ['rgb(224, 108, 117)', '400', 'normal'],
      op: ['rgb(86, 182, 194)', '400', 'normal'],
      c: ['rgb(92, 99, 112)', '400', 'italic'],
    });
  });

  it('validates each keystroke with the whole text and lists the errors by line', async () => {
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    const before = calls('validate_script').length;
    await page.keyboard.press('Enter');
    await page.keyboard.type('BAD');
    await until(() => calls('validate_script').length >= before + 4, 'four validations');
    const sent = calls('validate_script').slice(before);
    expect(sent.map((args) => args.content.split('\n').at(-1))).toEqual(['', 'B', 'BA', 'BAD']);
    expect(sent.at(-1).content).toBe('SET x 3.5\nIF $x >= 10 # big\nWAIT 100\nBAD');
    await page.waitForSelector('[data-testid=script-errors] li');
    expect(await page.textContent('[data-testid=script-errors] li')).toBe('Line 4: なにか変です');
  });

  it('saves with Ctrl+S only inside the editor, sending exactly id and content', async () => {
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Control+s');
    await new Promise((r) => setTimeout(r, 200));
    expect(calls('update_script')).toEqual([]);
    await page.click('.cm-content');
    await page.keyboard.press('Control+s');
    await until(() => calls('update_script').length === 1, 'the save');
    expect(calls('update_script')).toEqual([{ id: 's-1', content: 'SET x 3.5\nIF $x >= 10 # big\nWAIT 100\nBAD' }]);
    await until(() => page.evaluate(() => !window.__dovrenikInspect.appState().scriptContentDirty), 'saved');
  });

  it('counts down and puts the pointer position on a line of its own', async () => {
    await page.click('.cm-content');
    await page.keyboard.press('Control+Home');
    // Every text the badge shows, as the page shows it: a busy machine cannot skip one.
    await page.evaluate(() => {
      window.__countdown = [];
      new MutationObserver(() => {
        const text = document.querySelector('[data-testid=pick-countdown]')?.textContent;
        if (text && window.__countdown.at(-1) !== text) window.__countdown.push(text);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await page.click('button:has-text("Pick Coord")');
    await until(async () => (await editorText()).includes('MOUSE_MOVE'), 'the position in the text');
    const seen = await page.evaluate(() => window.__countdown);
    expect(seen.slice(0, 3)).toEqual(['📍 Getting in 3s…', '📍 Getting in 2s…', '📍 Getting in 1s…']);
    expect(await editorText()).toMatch(/^MOUSE_MOVE 640 400\nSET x 3.5/);
    expect(await page.$('[data-testid=pick-countdown]')).toBeNull();
  });

  it('shows printed lines in the console and hides it again on Clear', async () => {
    expect(await page.$('[data-testid=print-console]')).toBeNull();
    desktop.fake.emit('script_print', 'first line');
    desktop.fake.emit('script_print', '[ERROR] 止まりました');
    await page.waitForSelector('[data-testid=print-console]');
    await until(async () => (await page.textContent('[data-testid=print-console]')).includes('止まりました'), 'both lines');
    expect(await page.textContent('[data-testid=print-console]')).toMatch(/first line\[ERROR\] 止まりました/);
    await page.click('[data-testid=print-console] button');
    await page.waitForSelector('[data-testid=print-console]', { state: 'detached' });
  });

  it('copies a reference sample exactly, through a button that shows only on hover', async () => {
    await page.click('button:has-text("Reference")');
    const loop = page.locator('[data-testid=reference-entry]', { hasText: 'LOOP <count>' });
    const button = loop.locator('button[title=Copy]');
    expect(await button.isVisible()).toBe(false);
    await loop.locator('pre').hover();
    expect(await button.isVisible()).toBe(true);
    await button.click();
    await until(async () => (await button.textContent()) === '✓', 'the copied mark');
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe('LOOP 3\n  KEY TAB\n  WAIT 100\nEND');
    await until(async () => (await button.locator('svg[data-icon=copy]').count()) === 1, 'the copy icon coming back');
  });

  it('resizes the reference by its left edge and the header by its lower edge, within their limits', async () => {
    const drag = async (selector, dx, dy) => {
      const box = await page.locator(selector).boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + dx, y + dy, { steps: 3 });
      await page.mouse.up();
    };
    const reference = page.locator('[data-testid=script-reference]');
    const width = async () => (await reference.boundingBox()).width;
    expect(await width()).toBe(256);
    await drag('[data-testid=script-reference] >> xpath=preceding-sibling::*[1]', 30, 0);
    expect(await width()).toBe(226);
    expect(await page.evaluate(() => localStorage.getItem('dovrenik_ref_width'))).toBe('226');
    // The default window leaves the editor its share, so the panel stops short of 520
    // there; a wider window lets it reach 520.
    await drag('[data-testid=script-reference] >> xpath=preceding-sibling::*[1]', -600, 0);
    expect(await width()).toBe(332);
    expect(await page.evaluate(() => localStorage.getItem('dovrenik_ref_width'))).toBe('332');
    await page.setViewportSize({ width: 1400, height: 600 });
    // Two painted frames: the size observer has reported the wider row and the page has
    // drawn it.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await drag('[data-testid=script-reference] >> xpath=preceding-sibling::*[1]', -600, 0);
    expect(await width()).toBe(520);
    await page.setViewportSize({ width: 900, height: 600 });
    await until(async () => (await width()) === 332, 'the panel giving way to the narrower window');
    const header = page.locator('[data-testid=item-header]');
    await drag('[data-testid=item-header] >> xpath=following-sibling::*[1]', 0, 40);
    expect((await header.boundingBox()).height).toBe(136);
    await drag('[data-testid=item-header] >> xpath=following-sibling::*[1]', 0, -400);
    expect((await header.boundingBox()).height).toBe(64);
    expect(await page.evaluate(() => localStorage.getItem('dovrenik_header_height'))).toBe('64');
  });

  it('raised no page errors', () => {
    expect(pageErrors).toEqual([]);
  });
});
