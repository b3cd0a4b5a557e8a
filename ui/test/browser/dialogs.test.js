// The dialogs of the built page in Debian's chromium with the fake native side: the
// capture with a screenshot larger than the window, and the settings' key capture with
// real key presses.
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { BROWSER_NEEDS, CHROMIUM, expectBrowserAndPage } from './browserFake.js';
import { servePage } from './pageServer.js';
import { captureToCrop, dragOnCanvas, openImageLibrary, openMainWindow } from './dialogs/dialogPage.mjs';
import { gradientPngBase64 } from './dialogs/pngFixture.mjs';

const dist = resolve('dist');
const ready = existsSync(CHROMIUM) && existsSync(resolve(dist, 'index.html'));
it(BROWSER_NEEDS, () => expectBrowserAndPage(dist));
// Twice the window's width of 900, so the picture is shown at half size.
const SCREENSHOT = gradientPngBase64(1800, 1200);
let server;
let desktop;

const phaseOf = (page) => page.getAttribute('[data-testid="capture-dialog"]', 'data-phase');

describe.runIf(ready)('dialogs in chromium', () => {
  beforeAll(async () => {
    server = await servePage(dist);
  });
  afterAll(async () => server?.close());
  afterEach(async () => desktop?.close());

  async function capturePage() {
    const opened = await openMainWindow(server.origin, {
      setup: (fake) => fake.override('capture_screen_base64', () => SCREENSHOT),
    });
    desktop = opened.desktop;
    await openImageLibrary(opened.page);
    await captureToCrop(opened.page);
    return opened.page;
  }

  it('shows a screenshot wider than the window scaled to its width, and crops in screenshot pixels', async () => {
    const page = await capturePage();
    const shown = await page.$eval('[data-testid="capture-canvas"]', (canvas) => ({
      width: canvas.width,
      height: canvas.height,
      shownWidth: canvas.getBoundingClientRect().width,
      scrolls: canvas.parentElement.scrollHeight > canvas.parentElement.clientHeight,
    }));
    expect(shown).toEqual({ width: 1800, height: 1200, shownWidth: 900, scrolls: true });
    // From bottom right to top left: the same crop as the other way round.
    await dragOnCanvas(page, [150, 130], [50, 30]);
    expect(await phaseOf(page)).toBe('name');
    expect(await page.evaluate(() => document.activeElement.dataset.testid)).toBe('capture-name');
    await page.keyboard.type('  ok_button  ');
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-testid="images-dialog"]');
    const [save] = desktop.fake.callsOf('save_image_region');
    expect(save.args).toEqual({ pngBase64: SCREENSHOT, cropX: 100, cropY: 60, cropW: 200, cropH: 200, name: 'ok_button' });
    expect(await page.textContent('[data-testid="images-count"]')).toBe('1 image(s)');
  });

  it('needs more than 4 screenshot pixels both ways; a short drag keeps the start and follows the pointer', async () => {
    const page = await capturePage();
    // 2 shown pixels are 4 screenshot pixels: not yet a selection.
    await dragOnCanvas(page, [100, 100], [102, 140]);
    expect(await phaseOf(page)).toBe('crop');
    await page.click('[data-testid="capture-canvas"]', { position: { x: 300, y: 300 } });
    expect(await phaseOf(page)).toBe('crop');
    const box = await page.locator('[data-testid="capture-canvas"]').boundingBox();
    // The click left its start corner; moving draws the rectangle from there.
    await page.mouse.move(box.x + 340, box.y + 340, { steps: 3 });
    const blueAtEdge = await page.$eval('[data-testid="capture-canvas"]', (canvas) => {
      const [r, , b] = canvas.getContext('2d').getImageData(600, 640, 1, 1).data;
      return b > 200 && r < 120;
    });
    expect(blueAtEdge).toBe(true);
    // Shrinking the rectangle gives the picture back where it no longer lies.
    await page.mouse.move(box.x + 320, box.y + 320, { steps: 2 });
    const restored = await page.$eval('[data-testid="capture-canvas"]', (canvas) =>
      [...canvas.getContext('2d').getImageData(670, 670, 1, 1).data]);
    expect(restored.map((value, index) => Math.abs(value - [94, 142, 128, 255][index]) <= 1)).toEqual([true, true, true, true]);
    await dragOnCanvas(page, [100, 100], [103, 103]);
    expect(await phaseOf(page)).toBe('name');
    await page.click('text=Redo');
    expect(await phaseOf(page)).toBe('crop');
  });

  it('a refused save keeps the selection and the name; a blank name is asked for', async () => {
    const page = await capturePage();
    await dragOnCanvas(page, [10, 10], [60, 60]);
    await page.fill('[data-testid="capture-name"]', '   ');
    await page.click('[data-testid="capture-save"]');
    expect(await page.textContent('[data-testid="capture-message"]')).toBe('Please enter an image name');
    desktop.fake.failNext('save_image_region', '画像名に使用できない文字が含まれています');
    await page.fill('[data-testid="capture-name"]', 'a/b');
    await page.click('[data-testid="capture-save"]');
    await page.waitForSelector('[data-testid="capture-message"] >> text=画像名に使用できない文字が含まれています');
    await page.fill('[data-testid="capture-name"]', 'ab');
    await page.click('[data-testid="capture-save"]');
    await page.waitForSelector('[data-testid="images-dialog"]');
    expect(desktop.fake.callsOf('save_image_region').map((call) => [call.args.name, call.args.cropW])).toEqual([
      ['a/b', 100],
      ['ab', 100],
    ]);
  });

  it('captures the play hot key with a real press without starting a playback', async () => {
    const macro = { id: 'aaaaaaaa-0000-4000-8000-000000000001', name: 'clicks', events: [{ type: 'wait', delay: 1 }] };
    const opened = await openMainWindow(server.origin, { seed: { macros: [macro] } });
    desktop = opened.desktop;
    const { page } = opened;
    await page.click(`[data-item-id="${macro.id}"]`);
    await page.click('button[title="Settings"]');
    await page.click('[data-testid="hotkey-record"]');
    await page.keyboard.press('F5');
    await page.waitForSelector('[data-testid="settings-message"]');
    expect(await page.textContent('[data-testid="settings-message"]')).toBe('"F5" is already assigned to "Play Start/Stop"');
    await page.click('[data-testid="hotkey-pause"]');
    await page.keyboard.press('KeyQ');
    await page.waitForFunction(() => document.querySelector('[data-testid="hotkey-pause"]').textContent === 'Q');
    expect(desktop.fake.callsOf('start_playback')).toEqual([]);
    expect(desktop.fake.callsOf('set_pause_hotkey').map((call) => call.args)).toEqual([{ key: 'Q' }]);
  });
});
