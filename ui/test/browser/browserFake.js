// The fake native side for pages in a real browser: one model in this process serves every
// page of a browser context, as the native side serves both windows. An init script gives
// each page its `window.__dovrenik`; calls and registrations reach the model through
// bindings, and events come back by evaluation in the page.
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { expect } from 'vitest';
import { createFakeNative } from '../../src/testing/fakeNative.js';

export const CHROMIUM = process.env.DOVRENIK_CHROMIUM ?? '/usr/bin/chromium';
// Beside a suite that runs only with chromium and the built page in `dist`,
// `it(BROWSER_NEEDS, () => expectBrowserAndPage(dist))` fails the file when either is
// missing, rather than leave it green with its suite skipped: a missing install step
// (scripts/install-deps installs chromium, make build builds the page) is a failure.
export const BROWSER_NEEDS = 'finds chromium and the built page (scripts/install-deps, make build)';
export function expectBrowserAndPage(dist) {
  const found = { chromium: existsSync(CHROMIUM), page: existsSync(join(dist, 'index.html')) };
  expect(found).toEqual({ chromium: true, page: true });
}
const CHROMIUM_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// As the real bridge does, a function argument travels as a channel handle, and the
// channel's messages come back through window.__dovrenik_channel(id, index, json).
const pageSide = (label) => `(() => {
  const handlers = new Map();
  let nextId = 1;
  const channels = new Map();
  let nextChannel = 1;
  window.__dovrenikFakeDeliver = (id, record) => {
    const handler = handlers.get(id);
    if (handler) handler(record);
  };
  window.__dovrenik_channel = (id, index, text) => {
    const channel = channels.get(id);
    if (!channel) return;
    channel.waiting.set(index, JSON.parse(text));
    while (channel.waiting.has(channel.next)) {
      const message = channel.waiting.get(channel.next);
      channel.waiting.delete(channel.next);
      channel.next += 1;
      channel.receive(message);
    }
  };
  const withChannels = (args) => {
    const sent = {};
    for (const [key, value] of Object.entries(args)) {
      if (typeof value !== 'function') {
        sent[key] = value;
        continue;
      }
      const id = nextChannel++;
      channels.set(id, { receive: value, next: 0, waiting: new Map() });
      sent[key] = { __dovrenikChannel: id };
    }
    return sent;
  };
  Object.defineProperty(window, '__dovrenik', { value: Object.freeze({
    label: ${JSON.stringify(label)},
    invoke: (name, args) => window.__dovrenikFakeInvoke(name, withChannels(args === undefined ? {} : args))
      .then((answer) => { if (answer.ok) return answer.value; throw answer.value; }),
    listen: (name, handler) => {
      const id = nextId++;
      handlers.set(id, handler);
      return window.__dovrenikFakeListen(name, id).then(() => () => {
        handlers.delete(id);
        return window.__dovrenikFakeUnlisten(id);
      });
    },
  }) });
})();`;

const FIRST_RUN_KEYS = ['dovrenik_help_seen', 'dovrenik_onboarding_v1', 'dovrenik_platform_setup_v1'];

// One browser with a fresh profile per desktop: its pages share local storage and one
// fake; `openWindow(label)` opens a page standing for that window. With `firstRunSeen`
// every page starts as after the first start, without the welcome and help dialogs.
export async function fakeDesktop(origin, { seed, firstRunSeen = false } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'dovrenik-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    args: CHROMIUM_FLAGS,
    headless: true,
    viewport: { width: 900, height: 600 },
  });
  if (firstRunSeen) {
    await context.addInitScript((keys) => keys.forEach((key) => localStorage.setItem(key, '1')), FIRST_RUN_KEYS);
  }
  const fake = createFakeNative({ seed });
  const pages = [];
  async function openWindow(label, path = '/') {
    const blank = context.pages().find((existing) => existing.url() === 'about:blank' && !pages.includes(existing));
    const page = blank ?? (await context.newPage());
    const bridge = fake.bridgeFor(label);
    const removers = new Map();
    // A channel handle from the page becomes a function here that sends into the page.
    const toPage = (args) => {
      const local = { ...args };
      for (const [key, value] of Object.entries(args ?? {})) {
        const id = value?.__dovrenikChannel;
        if (id === undefined) continue;
        let index = 0;
        local[key] = (message) => {
          const sent = [id, index++, JSON.stringify(message)];
          page.evaluate(([i, n, text]) => window.__dovrenik_channel(i, n, text), sent).catch(() => {});
        };
      }
      return local;
    };
    await page.exposeBinding('__dovrenikFakeInvoke', (_, name, args) =>
      bridge.invoke(name, toPage(args)).then((value) => ({ ok: true, value }), (value) => ({ ok: false, value })));
    await page.exposeBinding('__dovrenikFakeListen', async (_, name, id) => {
      const remove = await bridge.listen(name, (record) => {
        page.evaluate(([i, r]) => window.__dovrenikFakeDeliver(i, r), [id, record]).catch(() => {});
      });
      removers.set(id, remove);
    });
    await page.exposeBinding('__dovrenikFakeUnlisten', (_, id) => {
      removers.get(id)?.();
      removers.delete(id);
    });
    await page.addInitScript(pageSide(label));
    page.on('pageerror', (error) => console.error(`[${label}] page error:`, error));
    await page.goto(origin + path);
    pages.push(page);
    return page;
  }
  const close = async () => {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { context, fake, openWindow, close };
}
