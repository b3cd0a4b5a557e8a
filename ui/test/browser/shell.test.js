// The built page in Debian's chromium with the fake native side: two pages of one context
// stand for the windows `main` and `mini_player`.
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { BROWSER_NEEDS, CHROMIUM, expectBrowserAndPage, fakeDesktop } from './browserFake.js';
import { servePage } from './pageServer.js';
import { until } from './until.js';

const dist = resolve('dist');
const MACRO = '00000000-0000-4000-8000-0000000000a1';
const SEED = { macros: [{ id: MACRO, name: 'morning', events: [{ type: 'wait', delay: 1 }] }] };
const ORDER = ['playback_progress', 'run_ended', 'playback_stopped', 'pause_toggle_requested', 'recording_paused_changed',
  'recording_cancelled', 'recording_toggle_requested', 'playback_toggle_requested', 'script_progress',
  'script_print', 'script_stopped', 'mcp_port_error', 'schedule_triggered',
  'x11_unavailable'];

const ready = existsSync(CHROMIUM) && existsSync(resolve(dist, 'index.html'));
it(BROWSER_NEEDS, () => expectBrowserAndPage(dist));
let server;
let desktop;

const registered = (fake, label, count = ORDER.length) => until(() => fake.registrations.filter((r) => r.label === label).length >= count, `${count} listeners of ${label}`);
const appState = (page, pick) => page.evaluate(pick);

describe.runIf(ready)('the page in chromium', () => {
  beforeAll(async () => {
    server = await servePage(dist);
  });
  afterAll(async () => server?.close());
  afterEach(async () => {
    await desktop?.close();
    desktop = null;
  });

  it('starts with the four loads and every listener in its order, and the list reaches the store', async () => {
    desktop = await fakeDesktop(server.origin, { seed: SEED, firstRunSeen: true });
    const page = await desktop.openWindow('main');
    await registered(desktop.fake, 'main');
    expect(desktop.fake.calls.slice(0, 4).map((c) => c.name)).toEqual(['list_macros', 'list_scripts', 'get_settings', 'list_schedules']);
    expect(desktop.fake.registrations.map((r) => r.name)).toEqual(ORDER);
    expect(await appState(page, () => window.__dovrenikInspect.appState().macros.map((m) => m.name))).toEqual(['morning']);
    // The views drawn out of sight after the start go again and ask nothing; each load
    // was asked once.
    await until(() => page.evaluate(() => document.body.childElementCount === 1), 'the end of the warm-up');
    expect(desktop.fake.calls.map((c) => c.name)).toEqual(['list_macros', 'list_scripts', 'get_settings', 'list_schedules']);
    expect(await page.title()).toBe('dovrenik');
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgb(15, 23, 42)');
  });

  it('shows the mini player alone in its window; a run ending then writes exactly one log entry', async () => {
    desktop = await fakeDesktop(server.origin, { seed: SEED, firstRunSeen: true });
    const main = await desktop.openWindow('main');
    await registered(desktop.fake, 'main');
    const mini = await desktop.openWindow('mini_player', '/no/such/page');
    await until(() => mini.evaluate(() => document.getElementById('root').childElementCount === 1), 'the mini view');
    expect(await mini.evaluate(() => !!document.querySelector('[data-layout=main]'))).toBe(false);
    const status = () => mini.evaluate(() => document.querySelector('[data-testid=mini-status]')?.textContent);
    await until(async () => (await status()) === 'dovrenik — 待機中', 'the idle mini player');

    await main.evaluate(() => window.__dovrenikInspect.appState().selectMacro('00000000-0000-4000-8000-0000000000a1'));
    await main.evaluate(() => window.__dovrenikInspect.appState().startPlayback());
    // The run started in the other window shows here by the mini player's own poll.
    await until(async () => (await status()) === 'dovrenik — 再生中', 'the playing mini player');
    desktop.fake.emit('playback_progress', { step_index: 0, total: 1 });
    desktop.fake.finishRun('macro');
    await until(() => desktop.fake.state.log.length === 1, 'the log entry');
    await until(async () => (await status()) === 'dovrenik — 待機中', 'the mini player idle again');
    await new Promise((r) => setTimeout(r, 300));
    expect(desktop.fake.state.log.map((e) => [e.name, e.target_type, e.status])).toEqual([['morning', 'macro', 'ok']]);
    expect(await appState(main, () => window.__dovrenikInspect.appState().isPlaying)).toBe(false);
    // The mini player asks the three run flags, nothing else, and has its three listeners.
    const asked = new Set(desktop.fake.calls.filter((c) => c.label === 'mini_player').map((c) => c.name));
    expect([...asked].sort()).toEqual(['is_playing', 'is_recording', 'is_script_running']);
    expect(desktop.fake.registrations.filter((r) => r.label === 'mini_player').map((r) => r.name))
      .toEqual(['playback_stopped', 'script_stopped', 'pause_toggle_requested']);
  });

  it('an MCP port error sent before the page started reaches no listener: no banner', async () => {
    desktop = await fakeDesktop(server.origin, { seed: SEED, firstRunSeen: true });
    desktop.fake.emit('mcp_port_error', 'MCPサーバーのポート39000が使用中です。');
    const main = await desktop.openWindow('main');
    await registered(desktop.fake, 'main', ORDER.length);
    // One sent while the page listens shows, after anything it was handed before.
    desktop.fake.emit('mcp_port_error', 'later');
    const banner = main.getByRole('alert');
    await banner.waitFor();
    expect(await main.getByRole('alert').allTextContents()).toEqual(['⚠️ later✕']);
  });

  it('acts once on a hot key pressed in the focused page, through the native listener only', async () => {
    desktop = await fakeDesktop(server.origin, { seed: SEED, firstRunSeen: true });
    const main = await desktop.openWindow('main');
    await registered(desktop.fake, 'main');
    await main.bringToFront();
    await main.locator('body').click();
    expect(await main.evaluate(() => document.hasFocus())).toBe(true);
    const before = desktop.fake.calls.length;
    // A press the native listener does not report (one this application injected) does
    // nothing: the reported one after it is the only start.
    await main.keyboard.press('F9');
    await main.keyboard.press('F9');
    desktop.fake.pressHotkey('F9');
    await until(() => desktop.fake.state.recording, 'the recording');
    expect(desktop.fake.calls.slice(before).map((c) => c.name)).toEqual(['start_recording']);
    // The page counts as recording once the start's answer is back, not when the call leaves.
    await until(() => main.evaluate(() => window.__dovrenikInspect.appState().isRecording), 'the page recording');
    await main.keyboard.press('F9');
    desktop.fake.pressHotkey('F9');
    // Inside the page the request reaches the sidebar, which opens its name prompt and resets the flag.
    await main.getByTestId('macro-name-prompt').waitFor();
    expect(await main.evaluate(() => window.__dovrenikInspect.appState().pendingRecordingSave)).toBe(false);
    expect(desktop.fake.calls.slice(before).map((c) => c.name)).toEqual(['start_recording', 'stop_recording_pending']);
  });

  it('drags the sidebar 30 pixels wider and keeps the width for the next start', async () => {
    desktop = await fakeDesktop(server.origin, { seed: SEED, firstRunSeen: true });
    const main = await desktop.openWindow('main');
    await registered(desktop.fake, 'main');
    const handle = main.getByRole('separator');
    const box = await handle.boundingBox();
    await main.mouse.move(box.x + 2, box.y + 100);
    await main.mouse.down();
    await main.mouse.move(box.x + 17, box.y + 100);
    await main.mouse.move(box.x + 32, box.y + 100);
    await main.mouse.up();
    const width = () => main.evaluate(() => document.querySelector('[data-slot=sidebar]').getBoundingClientRect().width);
    expect(await width()).toBe(254);
    expect(await main.evaluate(() => localStorage.getItem('dovrenik_sidebar_width'))).toBe('254');
    await main.reload();
    await until(async () => (await width()) === 254, 'the stored width');
  });
});

it('has chromium and the built page to test', () => {
  expect(existsSync(CHROMIUM), CHROMIUM).toBe(true);
  expect(existsSync(resolve(dist, 'index.html')), 'run make build first').toBe(true);
});
