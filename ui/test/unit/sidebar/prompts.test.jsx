import { act, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../../src/store/useAppStore.js';
import { macro, renderSidebar, rowNames, script, settle } from './sidebarTestKit.jsx';

afterEach(() => vi.useRealTimers());

async function stopARecording(user) {
  await user.click(screen.getByText('Start Recording'));
  await user.click(screen.getByText('⏹ Stop Recording'));
  return screen.getByPlaceholderText('Macro name (optional)');
}

describe('macro name prompt', () => {
  it('saves under the default name on Enter with an empty field, and selects the new macro', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 11, 14, 11, 12, 41));
    const { fake, user } = await renderSidebar();
    const field = await stopARecording(user);
    expect(field).toHaveFocus();
    await user.keyboard('{Enter}');
    await settle();
    expect(fake.callsOf('stop_recording').map((call) => call.args)).toEqual([{ name: 'Macro_12142026111241AM' }]);
    expect(screen.queryByTestId('macro-name-prompt')).toBeNull();
    expect(rowNames()).toEqual(['Macro_12142026111241AM']);
    expect(useAppStore.getState().selectionType).toBe('macro');
  });

  it('names in Japanese with the Japanese prefix and date order', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 11, 14, 11, 12, 41));
    const { fake, user } = await renderSidebar({ lang: 'ja' });
    await user.click(screen.getByText('記録開始'));
    await user.click(screen.getByText('⏹ 記録停止'));
    await user.click(screen.getByText('保存'));
    await settle();
    expect(fake.callsOf('stop_recording')[0].args).toEqual({ name: 'マクロ_20261214111241' });
  });

  it('refuses a taken name under the field until the text changes, then saves the trimmed name', async () => {
    const { fake, user } = await renderSidebar({ macros: [macro('Login')] });
    const field = await stopARecording(user);
    await user.type(field, '  Login {Enter}');
    expect(screen.getByText('This name already exists')).toBeInTheDocument();
    expect(field.className).toContain('border-red-500');
    expect(fake.callsOf('stop_recording')).toHaveLength(0);
    await user.type(field, 'x');
    expect(screen.queryByText('This name already exists')).toBeNull();
    // Case matters: "login" is another name.
    await user.clear(field);
    await user.type(field, ' login {Enter}');
    await settle();
    expect(fake.callsOf('stop_recording').map((call) => call.args.name)).toEqual(['login']);
  });

  it('throws the recording away on Escape and on Discard', async () => {
    for (const dismiss of ['{Escape}', 'button']) {
      const { fake, user, unmount } = await renderSidebar();
      const field = await stopARecording(user);
      await user.type(field, 'kept?');
      if (dismiss === 'button') await user.click(screen.getByText('Discard'));
      else await user.keyboard(dismiss);
      await settle();
      expect(fake.callsOf('cancel_recording')).toHaveLength(1);
      expect(fake.callsOf('stop_recording')).toHaveLength(0);
      expect(screen.queryByTestId('macro-name-prompt')).toBeNull();
      await user.click(screen.getByText('Start Recording'));
      await user.click(screen.getByText('⏹ Stop Recording'));
      expect(screen.getByPlaceholderText('Macro name (optional)')).toHaveValue('');
      unmount();
    }
  });

  it('keeps the prompt and the typed text when saving fails, and saves once on a double Enter', async () => {
    const { fake, user } = await renderSidebar();
    const field = await stopARecording(user);
    fake.failNext('stop_recording', 'マクロ一時ファイルの書き込みに失敗しました');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await user.type(field, 'mine{Enter}');
    await settle();
    expect(screen.getByPlaceholderText('Macro name (optional)')).toHaveValue('mine');
    const held = fake.hold('stop_recording');
    await user.keyboard('{Enter}{Enter}');
    held.release();
    await settle();
    expect(fake.callsOf('stop_recording')).toHaveLength(2);
    expect(rowNames()).toEqual(['mine']);
  });

  it('does not open when the stop is refused', async () => {
    const { fake, user } = await renderSidebar();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await user.click(screen.getByText('Start Recording'));
    fake.failNext('stop_recording_pending', 'refused');
    await user.click(screen.getByText('⏹ Stop Recording'));
    await settle();
    expect(screen.queryByTestId('macro-name-prompt')).toBeNull();
    expect(screen.getByText('⏹ Stop Recording')).toBeInTheDocument();
  });

  it('opens for a recording the in-page hot key stopped, on the REC tab, and resets the request', async () => {
    const { user } = await renderSidebar();
    await user.click(screen.getByText('SCR'));
    act(() => useAppStore.setState({ pendingRecordingSave: true }));
    expect(screen.getByTestId('macro-name-prompt')).toBeInTheDocument();
    expect(useAppStore.getState().pendingRecordingSave).toBe(false);
    // Tested first: a recording started by hot key meanwhile leaves the prompt shown.
    act(() => useAppStore.setState({ isRecording: true }));
    expect(screen.getByTestId('macro-name-prompt')).toBeInTheDocument();
  });

  it('shows pause and resume while recording, each calling its command', async () => {
    const { fake, user } = await renderSidebar();
    await user.click(screen.getByText('Start Recording'));
    expect(screen.getByText('Recording...')).toBeInTheDocument();
    await user.click(screen.getByText('⏸ Pause'));
    expect(await screen.findByText('Recording Paused')).toBeInTheDocument();
    await user.click(screen.getByText('▶ Resume'));
    await settle();
    expect(fake.calls.map((call) => call.name).filter((name) => name.endsWith('_recording'))).toEqual([
      'start_recording',
      'pause_recording',
      'resume_recording',
    ]);
  });
});

describe('script name prompt', () => {
  it('creates an empty script under the date, and refuses the same default twice on one day', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 11, 14, 9, 0, 0));
    const { fake, user } = await renderSidebar();
    await user.click(screen.getByText('SCR'));
    await user.click(screen.getByText('New Script'));
    await user.keyboard('{Enter}');
    await settle();
    expect(fake.callsOf('save_script').map((call) => call.args)).toEqual([{ name: 'Script_12142026', content: '' }]);
    expect(useAppStore.getState().selectionType).toBe('script');
    await user.click(screen.getByText('New Script'));
    await user.click(screen.getByText('Create'));
    expect(screen.getByText('This name already exists')).toBeInTheDocument();
    expect(fake.callsOf('save_script')).toHaveLength(1);
  });

  it('hides and forgets the text on Escape and on Cancel', async () => {
    const { fake, user } = await renderSidebar({ scripts: [script('a')] });
    await user.click(screen.getByText('SCR'));
    for (const dismiss of [() => user.keyboard('{Escape}'), () => user.click(screen.getByText('Cancel'))]) {
      await user.click(screen.getByText('New Script'));
      await user.type(screen.getByPlaceholderText('Script name (optional)'), 'a{Enter}');
      expect(screen.getByText('This name already exists')).toBeInTheDocument();
      await dismiss();
      expect(screen.queryByTestId('script-name-prompt')).toBeNull();
      await user.click(screen.getByText('New Script'));
      expect(screen.getByPlaceholderText('Script name (optional)')).toHaveValue('');
      expect(screen.queryByText('This name already exists')).toBeNull();
      await user.keyboard('{Escape}');
    }
    expect(fake.callsOf('save_script')).toHaveLength(0);
  });

  it('keeps its text across a tab switch, like the macro prompt', async () => {
    const { user } = await renderSidebar();
    await user.click(screen.getByText('SCR'));
    await user.click(screen.getByText('New Script'));
    await user.type(screen.getByPlaceholderText('Script name (optional)'), 'draft');
    await user.click(screen.getByText('REC'));
    await user.click(screen.getByText('SCR'));
    expect(screen.getByPlaceholderText('Script name (optional)')).toHaveValue('draft');
  });
});
