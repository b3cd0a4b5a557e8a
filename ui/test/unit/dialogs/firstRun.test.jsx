import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import OnboardingDialog from '../../../src/components/dialogs/OnboardingDialog.jsx';
import PlatformSetupDialog from '../../../src/components/dialogs/PlatformSetupDialog.jsx';
import Sidebar from '../../../src/components/sidebar/Sidebar.jsx';
import { createFakeNative } from '../../../src/testing/fakeNative.js';
import { INITIAL_STATE, useAppStore } from '../../../src/store/useAppStore.js';
import { useLangStore } from '../../../src/i18n/useLangStore.js';

const ONBOARDING = 'dovrenik_onboarding_v1';
const SETUP = 'dovrenik_platform_setup_v1';
const ALL_PRESENT = { os: 'linux', xdotool: true, wmctrl: true, notify_send: true, zenity_or_kdialog: true, accessibility_granted: true, needs_setup: false };
const missing = (...fields) => ({
  ...ALL_PRESENT,
  ...Object.fromEntries(fields.map((field) => [field, false])),
  needs_setup: fields.length > 0,
});

const settle = () =>
  act(async () => {
    for (let round = 0; round < 5; round += 1) await new Promise((resolve) => setTimeout(resolve, 0));
  });

function installFake(status) {
  const fake = createFakeNative();
  if (typeof status === 'function') fake.override('check_platform_setup', status);
  else if (status) fake.override('check_platform_setup', () => status);
  fake.install(window, 'main');
  useLangStore.setState({ lang: 'en' });
  return fake;
}

afterEach(() => vi.useRealTimers());

describe('onboarding', () => {
  const title = () => screen.getByRole('dialog').querySelector('h2').textContent;
  const currentDot = () =>
    [...screen.getByTestId('onboarding-dots').children].findIndex((dot) => dot.dataset.current === 'true');

  it('walks Next, Next, Get Started and writes its flag only when finished', async () => {
    useLangStore.setState({ lang: 'en' });
    const onClose = vi.fn();
    const user = userEvent.setup();
    render(<OnboardingDialog onClose={onClose} />);
    const seen = [];
    for (let step = 0; step < 3; step += 1) {
      const main = screen.getAllByRole('button')[1];
      seen.push([currentDot(), title(), main.textContent]);
      expect(window.localStorage.getItem(ONBOARDING)).toBeNull();
      // Neither a click beside the card nor a key closes it.
      await user.click(screen.getByRole('dialog').parentElement);
      await user.keyboard('{Escape}');
      await user.click(main);
    }
    expect(seen).toEqual([
      [0, 'Welcome to dovrenik', 'Next'],
      [1, 'REC — Record Your Actions', 'Next'],
      [2, 'SCR — Automate with Scripts', 'Get Started'],
    ]);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(window.localStorage.getItem(ONBOARDING)).toBe('1');
  });

  it.each([0, 1, 2])('Skip on step %i finishes at once', async (steps) => {
    useLangStore.setState({ lang: 'ja' });
    const onClose = vi.fn();
    render(<OnboardingDialog onClose={onClose} />);
    for (let step = 0; step < steps; step += 1) fireEvent.click(screen.getByText('次へ'));
    fireEvent.click(screen.getByText('スキップ'));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(window.localStorage.getItem(ONBOARDING)).toBe('1');
  });
});

describe('platform setup', () => {
  async function openSetup(status) {
    const fake = installFake(status);
    const onClose = vi.fn();
    const view = render(<PlatformSetupDialog onClose={onClose} />);
    expect(view.container).toBeEmptyDOMElement();
    await settle();
    return { fake, onClose };
  }

  it.each([
    ['every program present', ALL_PRESENT],
    ['a Windows answer', { ...missing('xdotool'), os: 'windows' }],
    ['a failing check', () => {
      throw 'which failed';
    }],
  ])('never shows itself with %s, and marks itself seen', async (_, status) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { fake, onClose } = await openSetup(status);
    expect(fake.callsOf('check_platform_setup')).toHaveLength(1);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(window.localStorage.getItem(SETUP)).toBe('1');
    error.mockRestore();
  });

  const rows = () =>
    screen.getAllByTestId('setup-tool').map((row) => [row.firstChild.textContent, row.lastChild.textContent]);

  it.each([
    ['only notify-send missing', missing('notify_send'), ['OK', 'OK', 'NG', 'OK'], 'sudo apt install -y libnotify-bin'],
    ['kdialog present, zenity missing', missing('wmctrl'), ['OK', 'NG', 'OK', 'OK'], 'sudo apt install -y wmctrl'],
    ['everything missing', missing('xdotool', 'wmctrl', 'notify_send', 'zenity_or_kdialog'), ['NG', 'NG', 'NG', 'NG'],
      'sudo apt install -y xdotool wmctrl libnotify-bin zenity'],
  ])('lists the programs and the install command with %s', async (_, status, marks, command) => {
    const { onClose } = await openSetup(status);
    expect(screen.getByRole('dialog', { name: 'Setup' })).toHaveTextContent('Some features require additional tools');
    expect(rows()).toEqual(
      ['xdotool', 'wmctrl', 'notify-send', 'zenity / kdialog'].map((name, index) => [
        name,
        marks[index] === 'OK' ? 'OK — Installed' : 'Not Installed',
      ]),
    );
    expect(screen.getByTestId('install-command').textContent).toBe(command);
    expect(onClose).not.toHaveBeenCalled();
    expect(window.localStorage.getItem(SETUP)).toBeNull();
    fireEvent.click(screen.getByRole('dialog').parentElement);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(window.localStorage.getItem(SETUP)).toBe('1');
  });

  it('copies the command (never runs it) and shows ✓ for 2 s; a refused write changes nothing', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const fake = installFake(missing('xdotool', 'zenity_or_kdialog'));
    render(<PlatformSetupDialog onClose={() => {}} />);
    await act(async () => vi.advanceTimersByTimeAsync(0));
    const writeText = vi.fn(() => Promise.reject(new Error('denied')));
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const copy = screen.getByRole('button', { name: 'Copy' });
    await act(async () => fireEvent.click(copy));
    expect(copy.textContent).toBe('Copy');
    writeText.mockImplementation(() => Promise.resolve());
    await act(async () => fireEvent.click(copy));
    expect(writeText).toHaveBeenLastCalledWith('sudo apt install -y xdotool zenity');
    expect(copy.textContent).toBe('✓');
    await act(async () => vi.advanceTimersByTime(1999));
    expect(copy.textContent).toBe('✓');
    await act(async () => vi.advanceTimersByTime(1));
    expect(copy.textContent).toBe('Copy');
    expect(fake.calls.map((call) => call.name)).toEqual(['check_platform_setup']);
  });

  it('shows the accessibility steps where the permission is missing, and asks for its settings', async () => {
    const { fake } = await openSetup({ ...ALL_PRESENT, os: 'macos', accessibility_granted: false, needs_setup: true });
    const card = screen.getByRole('dialog');
    expect(within(card).getAllByRole('listitem').map((item) => item.textContent)).toEqual([
      '「セキュリティとプライバシー」→「アクセシビリティ」を開く',
      'dovrenik にチェックを入れる',
      'アプリを再起動する',
    ]);
    expect(screen.queryByTestId('install-command')).toBeNull();
    fireEvent.click(within(card).getByRole('button', { name: 'Open Security Settings' }));
    expect(fake.callsOf('open_accessibility_settings')).toHaveLength(1);
  });
});

describe('first start in the sidebar', () => {
  async function firstStart(status, stored = {}) {
    for (const [key, value] of Object.entries(stored)) window.localStorage.setItem(key, value);
    const fake = installFake(status);
    useAppStore.setState(INITIAL_STATE);
    const user = userEvent.setup();
    render(<Sidebar />);
    await settle();
    return { fake, user };
  }
  const dialogs = () => screen.queryAllByRole('dialog').map((dialog) => dialog.getAttribute('aria-label'));

  it('shows onboarding over help, then the setup card when tools are missing, then help', async () => {
    const { fake, user } = await firstStart(missing('wmctrl'));
    expect(dialogs()).toEqual(['How to Use dovrenik', 'Welcome to dovrenik']);
    expect(fake.callsOf('check_platform_setup')).toHaveLength(0);
    await user.click(screen.getByText('Skip'));
    await settle();
    expect(dialogs()).toEqual(['How to Use dovrenik', 'Setup']);
    expect(screen.getByTestId('install-command')).toHaveTextContent('sudo apt install -y wmctrl');
    await user.click(within(screen.getByRole('dialog', { name: 'Setup' })).getByRole('button', { name: 'Close' }));
    expect(dialogs()).toEqual(['How to Use dovrenik']);
    await user.click(screen.getByRole('button', { name: 'Close' }));
    expect(dialogs()).toEqual([]);
    expect(['dovrenik_help_seen', ONBOARDING, SETUP].map((key) => window.localStorage.getItem(key))).toEqual(['1', '1', '1']);
  });

  it('goes straight to help when nothing is missing, the setup check unseen', async () => {
    const { fake, user } = await firstStart(ALL_PRESENT);
    for (const label of ['Next', 'Next', 'Get Started']) await user.click(screen.getByRole('button', { name: label }));
    await settle();
    expect(fake.callsOf('check_platform_setup')).toHaveLength(1);
    expect(dialogs()).toEqual(['How to Use dovrenik']);
    expect(window.localStorage.getItem(SETUP)).toBe('1');
  });

  it('checks the platform at start when the onboarding was finished before and the check was not', async () => {
    const { fake } = await firstStart(missing('xdotool'), { [ONBOARDING]: '1', dovrenik_help_seen: '1' });
    expect(fake.callsOf('check_platform_setup')).toHaveLength(1);
    expect(dialogs()).toEqual(['Setup']);
  });

  it('counts an empty onboarding flag as not seen', async () => {
    await firstStart(ALL_PRESENT, { [ONBOARDING]: '', dovrenik_help_seen: '1', [SETUP]: '1' });
    expect(dialogs()).toEqual(['Welcome to dovrenik']);
  });
});
