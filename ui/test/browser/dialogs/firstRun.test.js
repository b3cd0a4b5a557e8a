// The first start of the built page in Debian's chromium with the fake native side: the
// onboarding, the platform-setup card and the help dialog in a real layout, with the real
// clipboard, and a second start that shows none of them.
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { BROWSER_NEEDS, CHROMIUM, expectBrowserAndPage, fakeDesktop } from '../browserFake.js';
import { servePage } from '../pageServer.js';

const dist = resolve('dist');
const ready = existsSync(CHROMIUM) && existsSync(resolve(dist, 'index.html'));
it(BROWSER_NEEDS, () => expectBrowserAndPage(dist));
const MISSING_NOTIFY = { os: 'linux', xdotool: true, wmctrl: true, notify_send: false, zenity_or_kdialog: true,
  accessibility_granted: true, needs_setup: true };
const CLIENT_CONFIG = '{\n  "mcpServers": {\n    "dovrenik": {\n      "url": "http://127.0.0.1:40000/mcp"\n    }\n  }\n}';

let server;
let desktop;

const dialogLabels = (page) => page.$$eval('[role="dialog"]', (nodes) => nodes.map((node) => node.getAttribute('aria-label')));
// The label of the dialog that a click at the centre of the window would reach.
const topDialog = (page) =>
  page.evaluate(() => document.elementFromPoint(innerWidth / 2, innerHeight / 2)?.closest('[role="dialog"]')?.getAttribute('aria-label') ?? null);
const box = (page, selector) => page.$eval(selector, (node) => {
  const rect = node.getBoundingClientRect();
  return { width: rect.width, height: rect.height };
});
const clipboard = (page) => page.evaluate(() => navigator.clipboard.readText());

describe.runIf(ready)('first start in chromium', () => {
  beforeAll(async () => {
    server = await servePage(dist);
  });
  afterAll(async () => server?.close());
  afterEach(async () => {
    await desktop?.close();
    desktop = null;
  });

  it('welcomes, lists what is missing, then explains; a restart shows none of it', async () => {
    desktop = await fakeDesktop(server.origin, { seed: { settings: { mcp_port: 40000 } } });
    await desktop.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.origin });
    await desktop.context.addInitScript(() => localStorage.setItem('dovrenik_lang', 'en'));
    desktop.fake.override('check_platform_setup', () => MISSING_NOTIFY);
    const page = await desktop.openWindow('main');

    await page.waitForSelector('[data-testid="onboarding-dialog"]');
    expect(await dialogLabels(page)).toEqual(['How to Use dovrenik', 'Welcome to dovrenik']);
    expect(await topDialog(page)).toBe('Welcome to dovrenik');
    expect((await box(page, '[data-testid="onboarding-dialog"]')).width).toBeLessThanOrEqual(384);
    // A click beside the card reaches nothing.
    await page.mouse.click(5, 5);
    for (const label of ['Next', 'Next', 'Get Started']) await page.getByRole('button', { name: label, exact: true }).click();

    await page.waitForSelector('[data-testid="platform-setup-dialog"]');
    expect(await topDialog(page)).toBe('Setup');
    expect((await box(page, '[data-testid="platform-setup-dialog"]')).width).toBeLessThanOrEqual(448);
    expect(await page.textContent('[data-testid="install-command"]')).toBe('sudo apt install -y libnotify-bin');
    await page.getByRole('button', { name: 'Copy', exact: true }).click();
    await page.getByRole('button', { name: '✓', exact: true }).waitFor();
    expect(await clipboard(page)).toBe('sudo apt install -y libnotify-bin');
    await page.getByRole('dialog', { name: 'Setup' }).getByRole('button', { name: 'Close' }).click();

    expect(await dialogLabels(page)).toEqual(['How to Use dovrenik']);
    const panel = await box(page, '[data-testid="help-dialog"] [role="dialog"]');
    expect(panel.width).toBe(620);
    expect(panel.height).toBeLessThanOrEqual(600 * 0.8);
    await page.getByRole('tab', { name: 'MCP' }).click();
    const config = page.locator('[data-testid="help-code-block"]').nth(2);
    const copy = config.getByTitle('Copy');
    expect(await copy.evaluate((node) => getComputedStyle(node).visibility)).toBe('hidden');
    await config.scrollIntoViewIfNeeded();
    await config.hover();
    expect(await copy.evaluate((node) => getComputedStyle(node).visibility)).toBe('visible');
    await copy.click();
    await config.getByTitle('Copy').filter({ hasText: '✓' }).waitFor();
    expect(await clipboard(page)).toBe(CLIENT_CONFIG);
    // The backdrop closes it as the button does.
    await page.mouse.click(5, 5);
    expect(await dialogLabels(page)).toEqual([]);
    expect(await page.evaluate(() => ['dovrenik_onboarding_v1', 'dovrenik_platform_setup_v1', 'dovrenik_help_seen'].map((key) => localStorage.getItem(key)))).toEqual(['1', '1', '1']);

    const checks = desktop.fake.callsOf('check_platform_setup').length;
    await page.reload();
    await page.waitForSelector('#root *');
    await page.waitForTimeout(300);
    expect(await dialogLabels(page)).toEqual([]);
    expect(desktop.fake.callsOf('check_platform_setup')).toHaveLength(checks);
  });
});
