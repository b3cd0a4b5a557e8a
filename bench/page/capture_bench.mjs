// Page benchmark of the template capture, in chromium against the built page (ui/dist)
// with the fake native side: a 3840×2160 screenshot shown after the capture's answer, and
// the crop rectangle following the pointer.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { servePage } from '../../ui/test/browser/pageServer.js';
import { captureToCrop, openImageLibrary, openMainWindow } from '../../ui/test/browser/dialogs/dialogPage.mjs';
import { gradientPngBase64 } from '../../ui/test/browser/dialogs/pngFixture.mjs';
import { note, report, stats } from './report.mjs';

const WIDTH = 3840;
const HEIGHT = 2160;
const SHOW_LIMIT_MS = 500;
const FRAME_MS = 16;
const RUNS = 6;
const MOVES = 120;
const dist = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../ui/dist');

// Marks, in the page, when the capture's answer arrives and the frame after the picture is
// drawn at its full size into the canvas.
async function armShowTiming(page) {
  await page.evaluate(({ width }) => {
    window.__shown = new Promise((resolve) => {
      const invoke = window.__dovrenikFakeInvoke;
      window.__dovrenikFakeInvoke = (name, args) =>
        invoke(name, args).then((answer) => {
          if (name === 'capture_screen_base64') window.__answeredAt = performance.now();
          return answer;
        });
      const observer = new MutationObserver(() => {
        const canvas = document.querySelector('[data-testid="capture-canvas"]');
        if (!canvas || canvas.width !== width) return;
        observer.disconnect();
        requestAnimationFrame(() => resolve(performance.now() - window.__answeredAt));
      });
      observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['width'] });
    });
  }, { width: WIDTH });
}

async function showTimes(page) {
  const times = [];
  for (let run = 0; run < RUNS; run += 1) {
    await openImageLibrary(page);
    await armShowTiming(page);
    await captureToCrop(page);
    times.push(await page.evaluate(() => window.__shown));
    if (run === RUNS - 1) break;
    await page.click('[data-testid="capture-dialog"] button[aria-label="✕"]');
    await page.click('[data-testid="images-dialog"] >> text=Close');
  }
  return times;
}

// Pointer moves over the picture with a selection begun: from each move's event to the
// end of its handling (the rectangle redrawn), and to the next animation frame.
async function followTimes(page) {
  const box = await page.locator('[data-testid="capture-canvas"]').boundingBox();
  await page.evaluate(() => {
    window.__moves = [];
    window.addEventListener('mousemove', (event) => {
      const handled = performance.now();
      requestAnimationFrame(() => window.__moves.push([handled - event.timeStamp, performance.now() - event.timeStamp]));
    });
  });
  await page.mouse.move(box.x + 40, box.y + 40);
  await page.mouse.down();
  for (let move = 0; move < MOVES; move += 1) {
    await page.mouse.move(box.x + 60 + ((move * 5) % (box.width - 80)), box.y + 60 + ((move * 3) % (box.height - 80)));
  }
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
  const moves = await page.evaluate(() => window.__moves);
  return { drawn: moves.map(([drawn]) => drawn), frame: moves.map(([, frame]) => frame) };
}

async function main() {
  const screenshot = gradientPngBase64(WIDTH, HEIGHT);
  const server = await servePage(dist);
  const { desktop, page } = await openMainWindow(server.origin, {
    setup: (fake) => fake.override('capture_screen_base64', () => screenshot),
  });
  try {
    await page.setViewportSize({ width: 1600, height: 900 });
    report('capture: 3840x2160 screenshot shown', await showTimes(page), SHOW_LIMIT_MS);
    const { drawn, frame } = await followTimes(page);
    report('capture: rectangle redrawn after a move', drawn, FRAME_MS, 'ms', 0.95);
    note(`to the next animation frame: median ${stats(frame).median.toFixed(1)} ms`);
  } finally {
    await desktop.close();
    await server.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
