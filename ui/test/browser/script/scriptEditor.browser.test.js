// The script view of the built page in chromium, driven with real key presses and pointer
// moves, against the fake native side.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from './pageSession.js';

const SEED = {
  scripts: [{ id: 's-1', name: 'Login', content: 'SET x 3.5\nIF $x >= 10 # big\nWAIT 100' }],
};
// Page-side parser stand-in: every line holding "BAD" is faulty.
const FAKE_PARSER = `fake.override('validate_script', ({ content }) => content.split('\\n')
  .map((line, i) => (line.includes('BAD') ? { line: i + 1, message: 'なにか変です' } : null)).filter(Boolean));
  fake.override('get_cursor_pos', () => ({ x: 640, y: 400 }));`;

let session;
before(async () => {
  session = await openPage({ seed: SEED, fakeSetup: FAKE_PARSER });
  await session.selectScript('s-1');
  await session.page.waitForSelector('.cm-content');
});
after(() => session?.close());

const editorText = () => session.page.evaluate(() => document.querySelector('.cm-content').innerText);

describe('script view in the browser', () => {
  it('colours SCR tokens with the page theme over One Dark', async () => {
    const styles = await session.page.evaluate(() => {
      const find = (text) =>
        [...document.querySelectorAll('.cm-line span')].find((span) => span.textContent === text);
      const look = (text) => {
        const style = getComputedStyle(find(text));
        return [style.color, style.fontWeight, style.fontStyle];
      };
      return { SET: look('SET'), x: look('x'), num: look('3.5'), v: look('$x'), op: look('>='), c: look('# big') };
    });
    assert.deepEqual(styles, {
      SET: ['rgb(198, 120, 221)', '700', 'normal'],
      x: ['rgb(152, 195, 121)', '400', 'normal'],
      num: ['rgb(209, 154, 102)', '400', 'normal'],
      v: ['rgb(224, 108, 117)', '400', 'normal'],
      op: ['rgb(86, 182, 194)', '400', 'normal'],
      c: ['rgb(92, 99, 112)', '400', 'italic'],
    });
  });

  it('validates each keystroke with the whole text and lists the errors by line', async () => {
    const { page } = session;
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    const before = (await session.calls('validate_script')).length;
    await page.keyboard.press('Enter');
    await page.keyboard.type('BAD');
    await page.waitForFunction((count) => window.__fake.callsOf('validate_script').length >= count, before + 4);
    const calls = (await session.calls('validate_script')).slice(before);
    assert.deepEqual(calls.map((args) => args.content.split('\n').at(-1)), ['', 'B', 'BA', 'BAD']);
    assert.equal(calls.at(-1).content, 'SET x 3.5\nIF $x >= 10 # big\nWAIT 100\nBAD');
    await page.waitForSelector('[data-testid=script-errors] li');
    assert.equal(await page.textContent('[data-testid=script-errors] li'), 'Line 4: なにか変です');
  });

  it('saves with Ctrl+S only inside the editor, sending exactly id and content', async () => {
    const { page } = session;
    await page.click('[data-testid=item-header]', { position: { x: 300, y: 70 } });
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Control+s');
    await page.waitForTimeout(200);
    assert.deepEqual(await session.calls('update_script'), []);
    await page.click('.cm-content');
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => window.__fake.callsOf('update_script').length === 1);
    assert.deepEqual(await session.calls('update_script'), [
      { id: 's-1', content: 'SET x 3.5\nIF $x >= 10 # big\nWAIT 100\nBAD' },
    ]);
    await page.waitForFunction(() => !window.__dovrenikInspect.appState().scriptContentDirty);
  });

  it('counts down and puts the pointer position on a line of its own', async () => {
    const { page } = session;
    await page.click('.cm-content');
    await page.keyboard.press('Control+Home');
    await page.click('button:has-text("📍 Pick Coord")');
    const seen = new Set();
    const deadline = Date.now() + 10000;
    while (Date.now() < deadline && !(await editorText()).includes('MOUSE_MOVE')) {
      const badge = await page.$('[data-testid=pick-countdown]');
      if (badge) seen.add(await badge.textContent());
      await page.waitForTimeout(50);
    }
    assert.deepEqual([...seen].slice(0, 3), ['📍 Getting in 3s…', '📍 Getting in 2s…', '📍 Getting in 1s…']);
    assert.match(await editorText(), /^MOUSE_MOVE 640 400\nSET x 3.5/);
    assert.equal(await page.$('[data-testid=pick-countdown]'), null);
  });

  it('shows printed lines in the console and hides it again on Clear', async () => {
    const { page } = session;
    assert.equal(await page.$('[data-testid=print-console]'), null);
    await page.evaluate(() => {
      window.__fake.emit('script_print', 'first line');
      window.__fake.emit('script_print', '[ERROR] 止まりました');
    });
    await page.waitForSelector('[data-testid=print-console]');
    assert.match(await page.textContent('[data-testid=print-console]'), /first line\[ERROR\] 止まりました/);
    await page.click('[data-testid=print-console] button');
    await page.waitForSelector('[data-testid=print-console]', { state: 'detached' });
  });

  it('copies a reference sample exactly, through a button that shows only on hover', async () => {
    const { page } = session;
    await page.click('button:has-text("❓ Reference")');
    const loop = page.locator('[data-testid=reference-entry]', { hasText: 'LOOP <count>' });
    const button = loop.locator('button[title=Copy]');
    assert.equal(await button.isVisible(), false);
    await loop.locator('pre').hover();
    assert.equal(await button.isVisible(), true);
    await button.click();
    await page.waitForFunction((el) => el.textContent === '✓', await button.elementHandle(), { timeout: 5000 });
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'LOOP 3\n  KEY TAB\n  WAIT 100\nEND');
    await page.waitForFunction((el) => el.textContent === '⎘', await button.elementHandle(), { timeout: 5000 });
  });

  it('raised no page errors', () => {
    assert.deepEqual(session.errors, []);
  });
});
