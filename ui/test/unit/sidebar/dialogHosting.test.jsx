import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// Stand-ins for the hosted dialogs: each shows its name and a close button, and the
// first-run dialogs write their own flags as theirs do.
vi.mock('../../../src/components/sidebar/hostedDialogs.js', () => {
  const stand = (name, flagKey) =>
    function StandIn({ onClose }) {
      return (
        <div role="dialog" aria-label={name}>
          <button
            onClick={() => {
              if (flagKey) window.localStorage.setItem(flagKey, '1');
              onClose();
            }}
          >
            close {name}
          </button>
        </div>
      );
    };
  return {
    hostedDialogs: {
      settings: stand('settings'),
      update: stand('update'),
      scheduler: stand('scheduler'),
      images: stand('images'),
      help: stand('help'),
      onboarding: stand('onboarding', 'dovrenik_onboarding_v1'),
      platformSetup: stand('platformSetup', 'dovrenik_platform_setup_v1'),
    },
  };
});

const { renderSidebar } = await import('./sidebarTestKit.jsx');
const { default: Sidebar } = await import('../../../src/components/sidebar/Sidebar.jsx');
const { createFakeNative } = await import('../../../src/testing/fakeNative.js');

const openDialogs = () => screen.queryAllByRole('dialog').map((dialog) => dialog.getAttribute('aria-label'));
const layerOf = (name) => Number(document.querySelector(`[data-dialog-slot="${name}"]`).style.zIndex);

afterEach(() => vi.useRealTimers());

describe('first run', () => {
  beforeEach(() => window.localStorage.clear());

  it('shows onboarding above help, then platform setup, then help last; help is remembered when closed', async () => {
    const { user } = await renderSidebar({ seenFirstRun: false });
    expect(openDialogs()).toEqual(['help', 'onboarding']);
    expect(layerOf('onboarding')).toBeGreaterThan(layerOf('help'));
    await user.click(screen.getByText('close onboarding'));
    expect(openDialogs()).toEqual(['help', 'platformSetup']);
    expect(layerOf('platformSetup')).toBeGreaterThan(layerOf('help'));
    await user.click(screen.getByText('close platformSetup'));
    expect(openDialogs()).toEqual(['help']);
    expect(window.localStorage.getItem('dovrenik_help_seen')).toBeNull();
    await user.click(screen.getByText('close help'));
    expect(openDialogs()).toEqual([]);
    expect(window.localStorage.getItem('dovrenik_help_seen')).toBe('1');
  });

  it.each([
    ['onboarding done, platform unchecked', { dovrenik_onboarding_v1: '1', dovrenik_help_seen: '1' }, ['platformSetup']],
    ['help never closed', { dovrenik_onboarding_v1: '1', dovrenik_platform_setup_v1: '1' }, ['help']],
    ['all seen', { dovrenik_onboarding_v1: '1', dovrenik_platform_setup_v1: '1', dovrenik_help_seen: '1' }, []],
  ])('opens on mounting with %s', async (_, stored, expected) => {
    for (const [key, value] of Object.entries(stored)) window.localStorage.setItem(key, value);
    await renderSidebar({ seenFirstRun: false });
    expect(openDialogs()).toEqual(expected);
  });
});

describe('dialog buttons and stacking', () => {
  it('opens each dialog from its button or entry; the update dialog lies above every other', async () => {
    const { user } = await renderSidebar();
    await user.click(screen.getByTitle('Settings'));
    await user.click(screen.getByTitle('Help'));
    for (const entry of ['🕐 Scheduler', '🖼 Template Images', '↺ Check for Updates']) {
      await user.click(screen.getByTitle('More'));
      await user.click(screen.getByText(entry));
    }
    expect(openDialogs()).toEqual(['settings', 'update', 'scheduler', 'images', 'help']);
    const ordinary = ['settings', 'scheduler', 'images', 'help'].map(layerOf);
    expect(ordinary).toEqual([...ordinary].sort((a, b) => a - b));
    expect(layerOf('update')).toBeGreaterThan(Math.max(...ordinary));
    await user.click(screen.getByText('close update'));
    await user.click(screen.getByText('close settings'));
    expect(openDialogs()).toEqual(['scheduler', 'images', 'help']);
  });
});

describe('silent update check', () => {
  async function mountWithUpdater(answer) {
    vi.useFakeTimers();
    for (const key of ['dovrenik_help_seen', 'dovrenik_onboarding_v1', 'dovrenik_platform_setup_v1']) {
      window.localStorage.setItem(key, '1');
    }
    const fake = createFakeNative();
    // Without an answer given here the fake refuses the check as a build without an
    // update key does.
    if (answer !== undefined) fake.override('plugin:updater|check', answer);
    fake.install(window, 'main');
    const view = render(<Sidebar />);
    return { fake, ...view };
  }
  const wait = async (ms) => {
    await act(() => vi.advanceTimersByTimeAsync(ms));
  };

  it('opens the update dialog 5 s after mounting when an update exists', async () => {
    const { fake } = await mountWithUpdater(() => ({ version: '1.2.0', body: 'notes' }));
    await wait(4900);
    expect(fake.callsOf('plugin:updater|check')).toHaveLength(0);
    await wait(100);
    expect(fake.callsOf('plugin:updater|check')).toHaveLength(1);
    expect(openDialogs()).toEqual(['update']);
  });

  it.each([
    ['no update', () => null],
    ['a failing check', () => {
      throw 'network down';
    }],
    ['no updater at all', undefined],
  ])('shows nothing for %s', async (_, answer) => {
    const error = vi.spyOn(console, 'error');
    const { fake } = await mountWithUpdater(answer);
    await wait(6000);
    expect(fake.callsOf('plugin:updater|check')).toHaveLength(1);
    expect(openDialogs()).toEqual([]);
    expect(error).not.toHaveBeenCalled();
  });

  it('never checks when the sidebar unmounts first', async () => {
    const { fake, unmount } = await mountWithUpdater(() => ({ version: '9' }));
    await wait(1000);
    unmount();
    await wait(10000);
    expect(fake.callsOf('plugin:updater|check')).toHaveLength(0);
  });
});
