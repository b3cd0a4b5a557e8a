// The page's layout in Debian's chromium with the fake native side, at the default window,
// at its configured minimum and with the sidebar and the reference panel at the ends of
// their ranges: menus wholly in view, Save reachable, the add-step form whole.
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { BROWSER_NEEDS, CHROMIUM, expectBrowserAndPage, fakeDesktop } from './browserFake.js';
import { servePage } from './pageServer.js';
import { uuidOf } from './sidebar/sidebarPage.mjs';

const dist = resolve('dist');
const ready = existsSync(CHROMIUM) && existsSync(resolve(dist, 'index.html'));
it(BROWSER_NEEDS, () => expectBrowserAndPage(dist));
const DEFAULT_WINDOW = { width: 900, height: 600 };
const MINIMUM_WINDOW = { width: 700, height: 500 };
const SIDEBAR_ENDS = [160, 400];

const macros = Array.from({ length: 30 }, (_, index) => ({
  id: uuidOf(index + 1),
  name: `macro ${index + 1}`,
  folder: index === 0 ? 'Reports' : null,
  events: [{ type: 'wait', delay: 5 }],
}));
const scripts = [{ id: uuidOf(900), name: 'script one', content: 'WAIT 1' }];

let server;
let desktop;

async function openPage({ lang, window, sidebar, reference = 256 }) {
  desktop = await fakeDesktop(server.origin, { seed: { macros, scripts }, firstRunSeen: true });
  await desktop.context.addInitScript(
    ([l, s, r]) => {
      localStorage.setItem('dovrenik_lang', l);
      localStorage.setItem('dovrenik_sidebar_width', String(s));
      localStorage.setItem('dovrenik_ref_width', String(r));
    },
    [lang, sidebar, reference],
  );
  const page = await desktop.openWindow('main');
  await page.setViewportSize(window);
  await page.waitForSelector('[data-item-id]');
  return page;
}

// Where the element is cut: the window's edges it crosses and the points of its edges that
// a click would not reach (an ancestor clips it there, or something lies on top). Empty
// when it is wholly in view.
const cuts = (page, selector) =>
  page.$eval(selector, (element) => {
    const box = element.getBoundingClientRect();
    const found = [];
    if (box.left < 0 || box.top < 0 || box.right > innerWidth || box.bottom > innerHeight) {
      found.push(`outside the window: ${JSON.stringify(box)}`);
    }
    const inset = 3;
    for (const [x, y] of [
      [box.left + inset, box.top + inset],
      [box.right - inset, box.top + inset],
      [box.left + inset, box.bottom - inset],
      [box.right - inset, box.bottom - inset],
    ]) {
      if (!element.contains(document.elementFromPoint(x, y))) found.push(`not reachable at ${x},${y}`);
    }
    return found;
  });

// Whether a click at the centre of the element reaches it.
const reachable = (locator) =>
  locator.evaluate((element) => {
    const box = element.getBoundingClientRect();
    return element.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2));
  });

const TEXTS = {
  ja: { menu: 'メニュー', more: 'その他', folders: 'フォルダに移動', import: '📥 インポート', save: '保存' },
  en: { menu: 'Menu', more: 'More', folders: 'Move to folder', import: '📥 Import', save: 'Save' },
};

const cases = [];
for (const lang of ['ja', 'en']) {
  for (const window of [DEFAULT_WINDOW, MINIMUM_WINDOW]) {
    for (const sidebar of SIDEBAR_ENDS) cases.push({ lang, window, sidebar });
  }
}
const named = (c) => `${c.lang} ${c.window.width}×${c.window.height}, sidebar ${c.sidebar}`;

describe.runIf(ready)('layout at the allowed sizes in chromium', () => {
  beforeAll(async () => {
    server = await servePage(dist);
  });
  afterAll(async () => server?.close());
  afterEach(async () => {
    await desktop?.close();
    desktop = null;
  });

  it.each(cases.map((c) => [named(c), c]))('keeps every menu wholly in view: %s', async (_, c) => {
    const texts = TEXTS[c.lang];
    const page = await openPage(c);
    // The first row (in a folder) and the last one the list shows, at the bottom of the
    // window's list.
    const shown = await page.$$eval('#root [data-item-id]', (all) =>
      all
        .filter((row) => {
          const box = row.getBoundingClientRect();
          return row.contains(document.elementFromPoint(box.left + 10, box.top + box.height / 2));
        })
        .map((row) => row.dataset.itemId),
    );
    for (const id of [shown[0], shown.at(-1)]) {
      const row = page.locator(`#root [data-item-id="${id}"]`);
      await row.hover();
      await row.locator(`button[title="${texts.menu}"]`).click();
      expect(await cuts(page, '[data-testid=item-menu]')).toEqual([]);
      await page.locator('[data-testid=item-menu]').getByText(texts.folders).click();
      expect(await cuts(page, '[data-testid=item-menu]')).toEqual([]);
      const field = page.locator('[data-testid=item-menu] input');
      expect(await reachable(field)).toBe(true);
      expect(await reachable(page.locator('[data-testid=item-menu] button').first())).toBe(true);
      await page.keyboard.press('Escape');
      await page.waitForSelector('[data-testid=item-menu]', { state: 'detached' });
    }
    await page.click(`button[title="${texts.more}"]`);
    expect(await cuts(page, '[data-testid=more-menu]')).toEqual([]);
    await page.locator('[data-testid=more-menu]').getByText(texts.import).click();
    expect(await cuts(page, '[data-testid=more-menu]')).toEqual([]);
    // The tabs keep one line each.
    const tabHeights = await page.$$eval('[data-tab]', (tabs) => tabs.map((tab) => tab.getBoundingClientRect().height));
    expect(new Set(tabHeights).size).toBe(1);
    expect(tabHeights[0]).toBeLessThan(40);
  });

  it.each(
    ['ja', 'en'].flatMap((lang) =>
      [
        [DEFAULT_WINDOW, 224],
        [DEFAULT_WINDOW, 400],
        [MINIMUM_WINDOW, 160],
        [MINIMUM_WINDOW, 400],
      ].map(([window, sidebar]) => [named({ lang, window, sidebar }), { lang, window, sidebar }]),
    ),
  )('keeps Save and the toolbar usable beside the widest reference: %s', async (_, c) => {
    const texts = TEXTS[c.lang];
    const page = await openPage({ ...c, reference: 520 });
    await page.click('[data-tab=scr]');
    await page.click('#root [data-item-id]');
    await page.click('button[aria-pressed]:has-text("❓")');
    await page.waitForSelector('[data-testid=script-reference]');
    await page.locator('.cm-content').click();
    await page.keyboard.type('0');
    const save = page.getByRole('button', { name: texts.save, exact: true });
    await save.waitFor();
    expect(await reachable(save)).toBe(true);
    // Every toolbar button is whole: none is cut or wrapped inside itself.
    const buttons = await page.$$eval('[data-testid=script-view] button', (all) =>
      all
        .filter((button) => button.closest('[data-testid=script-reference]') === null && button.offsetParent !== null)
        .map((button) => ({ text: button.textContent, cut: button.scrollWidth > button.clientWidth + 1, tall: button.getBoundingClientRect().height > 30 })),
    );
    expect(buttons.filter((button) => button.cut || button.tall)).toEqual([]);
    const editor = await page.$eval('[data-testid=script-view] .cm-editor', (node) => node.getBoundingClientRect().width);
    const reference = await page.$eval('[data-testid=script-reference]', (node) => node.getBoundingClientRect().width);
    expect(reference).toBeGreaterThanOrEqual(160);
    if (c.window.width - c.sidebar >= 660) expect(editor).toBeGreaterThanOrEqual(300);
  });

  it.each([
    ['900×600, sidebar 224', DEFAULT_WINDOW, 224],
    ['700×500, sidebar 400', MINIMUM_WINDOW, 400],
  ])('keeps the English add-step form whole while the pick counts down: %s', async (_, window, sidebar) => {
    const page = await openPage({ lang: 'en', window, sidebar });
    await page.click('#root [data-item-id]');
    await page.locator('[data-testid=insert-zone]').first().click();
    const form = page.locator('[data-testid=add-step-form]');
    await form.locator('select[aria-label=kind]').selectOption('mouse_move');
    await form.getByRole('button', { name: '📍 Pick Coord' }).click();
    await page.waitForSelector('[data-testid=pick-badge]');
    expect(await cuts(page, '[data-testid=add-step-form]')).toEqual([]);
    for (const name of ['Add', 'Cancel']) {
      expect(await reachable(form.getByRole('button', { name, exact: true }))).toBe(true);
    }
    expect(await page.$eval('[data-testid=pick-badge]', (badge) => badge.getBoundingClientRect().height)).toBeLessThan(24);
  });

  it.each([
    ['en', DEFAULT_WINDOW],
    ['ja', MINIMUM_WINDOW],
  ])('shows the whole install line of the platform setup when every tool is missing (%s)', async (lang, window) => {
    desktop = await fakeDesktop(server.origin, { seed: { macros, scripts }, firstRunSeen: true });
    await desktop.context.addInitScript((l) => {
      localStorage.setItem('dovrenik_lang', l);
      localStorage.removeItem('dovrenik_platform_setup_v1');
    }, lang);
    desktop.fake.override('check_platform_setup', () => ({ os: 'linux', xdotool: false, wmctrl: false, notify_send: false,
      zenity_or_kdialog: false, accessibility_granted: true, needs_setup: true }));
    const page = await desktop.openWindow('main');
    await page.setViewportSize(window);
    const command = page.locator('[data-testid="install-command"]');
    await command.waitFor();
    expect(await command.textContent()).toBe('sudo apt install -y xdotool wmctrl libnotify-bin zenity');
    expect(await command.evaluate((node) => node.scrollWidth <= node.clientWidth && node.scrollHeight <= node.clientHeight)).toBe(true);
    expect(await cuts(page, '[data-testid="install-command"]')).toEqual([]);
  });

  // Each label of the REC tab's recording area: whether its text takes a second line,
  // whether it lies inside its button or row, and whether its whole text is at hand
  // (shown, or as its tooltip).
  const recordingLabels = (page) =>
    page.$$eval('[data-testid=recording-start] span, [data-testid=recording-controls] span', (spans) =>
      spans
        .filter((span) => [...span.childNodes].some((node) => node.nodeType === 3 && node.textContent.trim()))
        .map((span) => {
          const range = document.createRange();
          range.selectNodeContents(span);
          const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
          const box = span.getBoundingClientRect();
          const holder = span.parentElement.getBoundingClientRect();
          const text = span.textContent;
          return {
            text,
            lines: lines.size,
            inside: box.left >= holder.left - 0.5 && box.right <= holder.right + 0.5,
            whole: span.scrollWidth <= span.clientWidth + 1 || (span.closest('[title]')?.title ?? '') === text,
          };
        }),
    );

  it.each(
    ['ja', 'en'].flatMap((lang) =>
      [MINIMUM_WINDOW, { width: 3840, height: 2160 }].map((window) => [named({ lang, window, sidebar: 160 }), { lang, window }]),
    ),
  )('keeps each recording label on one line, cut with its whole text as tooltip: %s', async (_, c) => {
    const page = await openPage({ ...c, sidebar: 160 });
    const state = (run) => page.evaluate(run);
    const seen = {};
    await page.waitForSelector('[data-testid=recording-start]');
    seen.idle = await recordingLabels(page);
    await state(() => window.__dovrenikInspect.appState().startRecording());
    await page.waitForSelector('[data-testid=recording-controls]');
    seen.recording = await recordingLabels(page);
    await state(() => window.__dovrenikInspect.appState().pauseRecording());
    await page.waitForSelector('[data-testid=recording-controls] .text-yellow-300');
    seen.paused = await recordingLabels(page);
    await state(() => window.__dovrenikInspect.appState().cancelRecording());
    const texts = {
      ja: { idle: '記録開始', recording: '記録中...', paused: '記録一時停止中', stop: '⏹ 記録停止' },
      en: { idle: 'Start Recording', recording: 'Recording...', paused: 'Recording Paused', stop: '⏹ Stop Recording' },
    }[c.lang];
    for (const [name, labels] of Object.entries(seen)) {
      const shown = labels.map((label) => label.text);
      expect(shown, name).toContain(texts[name]);
      if (name !== 'idle') expect(shown, name).toContain(texts.stop);
      expect(labels.filter((label) => label.lines !== 1 || !label.inside || !label.whole), name).toEqual([]);
    }
  });

  it('marks an unknown key with a red border, not the base one', async () => {
    const page = await openPage({ lang: 'en', window: DEFAULT_WINDOW, sidebar: 224 });
    await page.click('#root [data-item-id]');
    await page.locator('[data-testid=insert-zone]').first().click();
    const form = page.locator('[data-testid=add-step-form]');
    await form.locator('select[aria-label=kind]').selectOption('key_down');
    const key = form.getByLabel('Key');
    const before = await key.evaluate((field) => getComputedStyle(field).borderTopColor);
    await key.fill('NOSUCHKEY');
    await form.getByRole('button', { name: 'Add', exact: true }).click();
    await form.getByText('Unknown key').waitFor();
    expect(await key.evaluate((field) => getComputedStyle(field).borderTopColor)).toBe('rgb(239, 68, 68)');
    expect(before).not.toBe('rgb(239, 68, 68)');
  });
});
