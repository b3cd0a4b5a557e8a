// The update dialog in the built page in Debian's chromium with the fake native side: the
// menu entry opens it, the download's progress arrives over a channel, and the restart is
// asked for.
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { BROWSER_NEEDS, CHROMIUM, expectBrowserAndPage } from '../browserFake.js';
import { servePage } from '../pageServer.js';
import { until } from '../until.js';
import { openMainWindow } from './dialogPage.mjs';

const dist = resolve('dist');
const ready = existsSync(CHROMIUM) && existsSync(resolve(dist, 'index.html'));
it(BROWSER_NEEDS, () => expectBrowserAndPage(dist));
const updater = {
  release: { version: '0.9.1', body: 'Faster playback.\nFewer crashes.', date: '2026-12-01T09:00:00Z' },
  contentLength: 3000,
  chunks: [1000, 1000, 1000],
};

let server;
let desktop;

describe.runIf(ready)('update dialog in chromium', () => {
  beforeAll(async () => {
    server = await servePage(dist);
  });
  afterAll(async () => server?.close());
  afterEach(async () => {
    await desktop?.close();
    desktop = null;
  });

  it('opens from the menu as a 480-pixel panel, installs with progress and restarts', async () => {
    const opened = await openMainWindow(server.origin, { seed: { updater } });
    desktop = opened.desktop;
    const { page } = opened;
    await page.click('button[title="More"]');
    await page.click('text=↺ Check for Updates');
    await page.waitForSelector('text=New version 0.9.1 is available');
    const width = await page.$eval('[data-testid="update-dialog"] [role="dialog"]', (node) => node.getBoundingClientRect().width);
    expect(width).toBe(480);
    const top = await page.evaluate(() =>
      document.elementFromPoint(innerWidth / 2, innerHeight / 2)?.closest('[role="dialog"]')?.getAttribute('aria-label'));
    expect(top).toBe('Check for Updates');
    // A click beside the panel leaves it open.
    await page.mouse.click(10, 10);
    expect(await page.isVisible('[data-testid="update-dialog"]')).toBe(true);

    await page.click('text=Download and Install');
    await page.waitForSelector('text=Installation complete. Restarting to apply the update.');
    expect(desktop.fake.callsOf('plugin:updater|download_and_install')[0].args.onEvent).toEqual({ __dovrenikChannel: 1 });
    expect(desktop.fake.state.installs).toBe(1);
    await page.click('[data-testid="update-dialog"] button:text-is("Restart")');
    await until(() => desktop.fake.state.restarts === 1, 'the restart');
  });

  it('shows the progress that the channel carries, in order', async () => {
    const opened = await openMainWindow(server.origin, { seed: { updater } });
    desktop = opened.desktop;
    const { page } = opened;
    const { fake } = desktop;
    fake.override('plugin:updater|download_and_install', () => null);
    const held = fake.hold('plugin:updater|download_and_install');
    await page.click('button[title="More"]');
    await page.click('text=↺ Check for Updates');
    await page.click('text=Download and Install');
    await fake.waitForHeld(1);
    const send = (event, data) => fake.sendOnChannel('plugin:updater|download_and_install', 'onEvent', { event, data });
    send('Started', { contentLength: 3000 });
    const seen = [];
    for (let chunk = 0; chunk <= 3; chunk += 1) {
      if (chunk > 0) send('Progress', { chunkLength: 1000 });
      const expected = `Downloading… ${[0, 33, 67, 100][chunk]}%`;
      seen.push(await until(() => page.textContent('[data-testid="update-dialog"]').then((text) =>
        text.includes(expected) && expected), expected));
    }
    expect(seen).toEqual(['Downloading… 0%', 'Downloading… 33%', 'Downloading… 67%', 'Downloading… 100%']);
    const bar = await page.$eval('[data-testid="update-progress-bar"]', (node) => node.style.width);
    expect(bar).toBe('100%');
    send('Finished', {});
    held.release();
    await page.waitForSelector('text=Installation complete.');
  });
});
