// Helpers of the dialogs' browser tests and benchmark: the main window with the first-run
// dialogs seen, and the image library's capture reached through the more menu.
import { fakeDesktop } from '../browserFake.js';

export async function openMainWindow(origin, { seed, lang = 'en', setup } = {}) {
  const desktop = await fakeDesktop(origin, { seed });
  setup?.(desktop.fake);
  await desktop.context.addInitScript((language) => {
    for (const key of ['dovrenik_help_seen', 'dovrenik_onboarding_v1', 'dovrenik_platform_setup_v1']) {
      localStorage.setItem(key, '1');
    }
    localStorage.setItem('dovrenik_lang', language);
  }, lang);
  const page = await desktop.openWindow('main');
  await page.waitForSelector('[data-slot="sidebar"] button');
  return { desktop, page };
}

export async function openImageLibrary(page) {
  await page.click('button[title="More"]');
  await page.click('[data-testid="more-menu"] >> text=Template Images');
  await page.waitForSelector('[data-testid="images-dialog"]');
}

// Starts a capture and waits, through the real three-second countdown, for the picture.
// No bound of its own: on a loaded machine the countdown and the capture take what they
// take, and the test's time-out bounds a hang.
export async function captureToCrop(page) {
  await page.click('[data-testid="images-capture"]');
  await page.waitForSelector('[data-testid="capture-dialog"][data-phase="crop"]', { timeout: 0 });
  await page.waitForFunction(() => document.querySelector('[data-testid="capture-canvas"]').width > 300, null, { timeout: 0 });
}

// Drags with the real pointer between two points given in shown (CSS) pixels of the canvas.
export async function dragOnCanvas(page, from, to, steps = 5) {
  const box = await page.locator('[data-testid="capture-canvas"]').boundingBox();
  await page.mouse.move(box.x + from[0], box.y + from[1]);
  await page.mouse.down();
  await page.mouse.move(box.x + to[0], box.y + to[1], { steps });
  await page.mouse.up();
}
