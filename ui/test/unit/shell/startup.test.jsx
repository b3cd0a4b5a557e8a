import { act, render, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { MAIN_EVENTS } from '../../../src/components/shell/eventTable.js';
import AppRoot from '../../../src/components/shell/AppRoot.jsx';
import { createFakeNative } from '../../../src/testing/fakeNative.js';
import { resetAppStore } from '../../../src/store/useAppStore.js';
import { flush, renderShell, SEED } from './shellHarness.jsx';

describe('start of the main window', () => {
  it('issues the four loads, then registers every listener of the event table in order', async () => {
    const { fake, store } = await renderShell();
    expect(fake.calls.map((c) => c.name)).toEqual(['list_macros', 'list_scripts', 'get_settings', 'list_schedules']);
    expect(fake.registrations.map((r) => r.name)).toEqual(MAIN_EVENTS);
    expect(store.getState().macros.map((m) => m.name)).toEqual(['listed macro']);
    expect(store.getState().scripts.map((s) => s.name)).toEqual(['listed script']);
  });

  it('awaits each registration before the next one', async () => {
    resetAppStore();
    const fake = createFakeNative({ seed: SEED });
    const bridge = fake.bridgeFor('main');
    const pending = [];
    window.__dovrenik = {
      label: 'main',
      invoke: bridge.invoke,
      listen: (name, handler) => new Promise((resolve) => pending.push({ name, confirm: () => resolve(bridge.listen(name, handler)) })),
    };
    render(<AppRoot windowLabel="main" />);
    for (const name of MAIN_EVENTS) {
      await flush();
      expect(pending.map((p) => p.name)).toEqual([name]);
      await act(async () => pending.shift().confirm());
    }
    await flush();
    expect(pending).toEqual([]);
    expect(fake.registrations.map((r) => r.name)).toEqual(MAIN_EVENTS);
  });

  it('a failed load leaves the initial value in place and the rest goes on', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const fake = createFakeNative({ seed: SEED });
    fake.fail('list_macros', 'インデックスファイルの解析に失敗しました');
    const { store } = await renderShell({ fake });
    expect(store.getState().macros).toEqual([]);
    expect(store.getState().scripts).toHaveLength(1);
    expect(errors).toHaveBeenCalledWith('loadList:', 'インデックスファイルの解析に失敗しました');
  });

  it('removes every listener with the layout, also one confirmed after the teardown', async () => {
    resetAppStore();
    const fake = createFakeNative({ seed: SEED });
    const bridge = fake.bridgeFor('main');
    let confirmLate;
    window.__dovrenik = {
      label: 'main',
      invoke: bridge.invoke,
      listen: (name, handler) => {
        const registration = bridge.listen(name, handler);
        if (name !== 'recording_cancelled') return registration;
        return new Promise((resolve) => { confirmLate = () => resolve(registration); });
      },
    };
    const view = render(<AppRoot windowLabel="main" />);
    await vi.waitFor(() => expect(confirmLate).toBeTypeOf('function'), { timeout: 60000 });
    view.unmount();
    await act(async () => confirmLate());
    await flush();
    for (const name of MAIN_EVENTS) expect(fake.listenerCount(name), name).toBe(0);
    expect(fake.registrations.map((r) => r.name)).toEqual(MAIN_EVENTS.slice(0, MAIN_EVENTS.indexOf('recording_cancelled') + 1));
  });

  it('in the mini player window loads none of the main lists and shows only its view', async () => {
    const { fake, view } = await renderShell({ label: 'mini_player' });
    await flush();
    // Its own poll of the three run flags and its three listeners, nothing of the main window's.
    await waitFor(() => expect(fake.registrations.map((r) => r.name)).toEqual(['playback_stopped', 'script_stopped', 'pause_toggle_requested']));
    expect(fake.calls.slice(0, 3).map((c) => c.name)).toEqual(['is_recording', 'is_playing', 'is_script_running']);
    expect(new Set(fake.calls.map((c) => c.name)).size).toBe(3);
    expect(view.container.querySelector('[data-layout=main]')).toBeNull();
    expect(view.container.querySelector('[data-testid=mini-player]')).not.toBeNull();
  });
});
