import { fireEvent, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import SettingsDialog from '../../../src/components/dialogs/SettingsDialog.jsx';
import { useAppStore } from '../../../src/store/useAppStore.js';
import { argsOf, renderDialog, settle } from './dialogKit.jsx';

const HOTKEY_COMMANDS = ['set_record_hotkey', 'set_play_hotkey', 'set_pause_hotkey'];
const hotkeyCalls = (fake) => fake.calls.filter((call) => HOTKEY_COMMANDS.includes(call.name));
const press = (code) => fireEvent.keyDown(document.body, { code, key: code });

describe('hot-key capture', () => {
  it.each([
    ['a key another slot holds', 'play', 'F9', '"F9" is already assigned to "Record Start/Stop"'],
    ['a key with no name', 'record', 'AltRight', 'Unsupported key: AltRight'],
  ])('%s ends the capture with a message and changes nothing', async (_, slot, code, message) => {
    const { fake } = await renderDialog(<SettingsDialog onClose={() => {}} />);
    fireEvent.click(screen.getByTestId(`hotkey-${slot}`));
    expect(screen.getByTestId(`hotkey-${slot}`)).toHaveTextContent('Press a key…');
    press(code);
    await settle();
    expect(screen.getByTestId('settings-message')).toHaveTextContent(message);
    expect(hotkeyCalls(fake)).toEqual([]);
    expect(useAppStore.getState().settings).toMatchObject({ record_hotkey: 'F9', play_hotkey: 'F5', pause_hotkey: 'F6' });
    expect(screen.getByTestId(`hotkey-${slot}`)).not.toHaveTextContent('Press a key…');
  });

  it('Escape ends the capture with no message and no call; the next capture clears a message', async () => {
    const { fake } = await renderDialog(<SettingsDialog onClose={() => {}} />);
    fireEvent.click(screen.getByTestId('hotkey-pause'));
    press('AltRight');
    await settle();
    fireEvent.click(screen.getByTestId('hotkey-pause'));
    expect(screen.queryByTestId('settings-message')).toBeNull();
    press('Escape');
    await settle();
    expect(screen.getByTestId('hotkey-pause')).toHaveTextContent('F6');
    expect(screen.queryByTestId('settings-message')).toBeNull();
    expect(hotkeyCalls(fake)).toEqual([]);
  });

  it('a modifier alone is saved as that key once released; the slot shows what the native side answered', async () => {
    const { fake } = await renderDialog(<SettingsDialog onClose={() => {}} />);
    fireEvent.click(screen.getByTestId('hotkey-record'));
    fireEvent.keyDown(document.body, { code: 'ControlLeft', key: 'Control', ctrlKey: true });
    await settle();
    expect(hotkeyCalls(fake)).toEqual([]);
    expect(screen.getByTestId('hotkey-record')).toHaveTextContent('Press a key…');
    fireEvent.keyUp(document.body, { code: 'ControlLeft', key: 'Control' });
    await settle();
    expect(argsOf(fake, 'set_record_hotkey')).toEqual([{ key: 'CTRL' }]);
    expect(screen.getByTestId('hotkey-record')).toHaveTextContent('CTRL');
  });

  const down = (code) => () => fireEvent.keyDown(document.body, { code });
  const up = (code) => () => fireEvent.keyUp(document.body, { code });
  it.each([
    ['a key pressed with Ctrl held is taken alone', [down('ControlLeft'), down('F8'), up('F8'), up('ControlLeft')], 'F8', null],
    ['the last of two modifiers is taken', [down('ControlLeft'), down('ShiftRight'), up('ShiftRight')], 'RSHIFT', null],
    ['a punctuation key pressed with Shift held saves nothing', [down('ShiftLeft'), down('Slash'), up('Slash'), up('ShiftLeft')],
      null, 'Unsupported key: Slash'],
    // As a synthesised right Super or right Alt press comes: the left key held down first.
    ['the right Super key pressed with the left one held saves nothing',
      [down('OSLeft'), down('OSRight'), up('OSLeft'), up('OSRight')], null, 'Unsupported key: OSRight'],
    ['the right Alt key pressed with the left one held saves nothing',
      [down('AltLeft'), down('AltRight'), up('AltLeft'), up('AltRight')], null, 'Unsupported key: AltRight'],
  ])('%s', async (_, keys, saved, message) => {
    const { fake } = await renderDialog(<SettingsDialog onClose={() => {}} />);
    fireEvent.click(screen.getByTestId('hotkey-record'));
    for (const key of keys) key();
    await settle();
    expect(argsOf(fake, 'set_record_hotkey')).toEqual(saved === null ? [] : [{ key: saved }]);
    expect(screen.queryByTestId('settings-message')?.textContent ?? null).toBe(message);
    expect(screen.getByTestId('hotkey-record')).toHaveTextContent(saved ?? 'F9');
    expect(useAppStore.getState().settings.record_hotkey).toBe(saved ?? 'F9');
  });

  it('a key the native side refuses shows its text and keeps the old key', async () => {
    const { fake } = await renderDialog(<SettingsDialog onClose={() => {}} />);
    fake.failNext('set_play_hotkey', '未対応のキー: F13');
    fireEvent.click(screen.getByTestId('hotkey-play'));
    press('F13');
    await settle();
    expect(argsOf(fake, 'set_play_hotkey')).toEqual([{ key: 'F13' }]);
    expect(screen.getByTestId('settings-message')).toHaveTextContent('未対応のキー: F13');
    expect(screen.getByTestId('hotkey-play')).toHaveTextContent('F5');
  });

  it('shows a refusal right below the hot keys and brings it into view', async () => {
    const reveal = vi.fn();
    Element.prototype.scrollIntoView = reveal;
    try {
      const { fake } = await renderDialog(<SettingsDialog onClose={() => {}} />);
      fake.failNext('set_pause_hotkey', 'このキーは他のホットキーで使われています');
      fireEvent.click(screen.getByTestId('hotkey-pause'));
      press('F9');
      await settle();
      const message = screen.getByTestId('settings-message');
      expect(message.previousElementSibling).toBe(screen.getByTestId('hotkey-pause').parentElement);
      expect(reveal.mock.contexts).toEqual([message]);
    } finally {
      delete Element.prototype.scrollIntoView;
    }
  });

  it('keeps the key being captured from the page hot-key handler, and only while capturing', async () => {
    const pageHandler = vi.fn();
    window.addEventListener('keydown', pageHandler);
    try {
      await renderDialog(<SettingsDialog onClose={() => {}} />);
      fireEvent.click(screen.getByTestId('hotkey-record'));
      press('F5');
      await settle();
      expect(pageHandler).not.toHaveBeenCalled();
      press('F5');
      expect(pageHandler).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener('keydown', pageHandler);
    }
  });

  it('the key stays in capture until the save has answered', async () => {
    const { fake } = await renderDialog(<SettingsDialog onClose={() => {}} />);
    const held = fake.hold('set_pause_hotkey');
    fireEvent.click(screen.getByTestId('hotkey-pause'));
    press('KeyP');
    await settle();
    expect(screen.getByTestId('hotkey-pause')).toHaveTextContent('Press a key…');
    held.release();
    await settle();
    expect(screen.getByTestId('hotkey-pause')).toHaveTextContent('P');
  });
});

describe('hot keys held back while a key is captured', () => {
  const HELD = { suspended: true, endingKey: null };
  const letGo = (endingKey) => ({ suspended: false, endingKey });

  it.each([
    ['a key that is saved', () => press('KeyP'), letGo('P')],
    ['a key another slot holds', () => press('F9'), letGo('F9')],
    ['a key with no name', () => press('AltRight'), letGo(null)],
    ['a modifier released alone', () => {
      press('ShiftLeft');
      fireEvent.keyUp(document.body, { code: 'ShiftLeft' });
    }, letGo('SHIFT')],
    ['Escape', () => press('Escape'), letGo('ESC')],
    ['a click elsewhere', () => fireEvent.pointerDown(document.body), letGo(null)],
  ])('the capture ended by %s lets them go, naming the key that ended it', async (_, end, released) => {
    const { fake } = await renderDialog(<SettingsDialog onClose={() => {}} />);
    fireEvent.click(screen.getByTestId('hotkey-pause'));
    await settle();
    expect(argsOf(fake, 'suspend_hotkeys')).toEqual([HELD]);
    expect(screen.getByTestId('hotkey-pause').dataset.suspended).toBe('true');
    end();
    await settle();
    expect(argsOf(fake, 'suspend_hotkeys')).toEqual([HELD, released]);
    expect(screen.getByTestId('hotkey-pause')).not.toHaveTextContent('Press a key…');
    expect(screen.getByTestId('hotkey-pause').dataset.suspended).toBeUndefined();
  });

  it('a click on another slot moves the capture there and keeps them held', async () => {
    const { fake } = await renderDialog(<SettingsDialog onClose={() => {}} />);
    fireEvent.click(screen.getByTestId('hotkey-pause'));
    fireEvent.pointerDown(screen.getByTestId('hotkey-play'));
    fireEvent.click(screen.getByTestId('hotkey-play'));
    await settle();
    expect(screen.getByTestId('hotkey-play')).toHaveTextContent('Press a key…');
    expect(argsOf(fake, 'suspend_hotkeys')).toEqual([HELD]);
  });

  it('the dialog closing in mid-capture lets them go', async () => {
    const { fake, view } = await renderDialog(<SettingsDialog onClose={() => {}} />);
    fireEvent.click(screen.getByTestId('hotkey-record'));
    await settle();
    view.unmount();
    await settle();
    expect(argsOf(fake, 'suspend_hotkeys')).toEqual([HELD, letGo(null)]);
  });

  it.each([
    ['the left Super key as WebKitGTK names it', () => {
      press('OSLeft');
      fireEvent.keyUp(document.body, { code: 'OSLeft' });
    }, 'WIN'],
    ['Print Screen delivered as a release only', () => fireEvent.keyUp(document.body, { code: 'PrintScreen' }), 'PRINTSCREEN'],
    ['Print Screen pressed and released', () => {
      press('PrintScreen');
      fireEvent.keyUp(document.body, { code: 'PrintScreen' });
    }, 'PRINTSCREEN'],
  ])('takes %s', async (_, keys, name) => {
    const { fake } = await renderDialog(<SettingsDialog onClose={() => {}} />);
    fireEvent.click(screen.getByTestId('hotkey-pause'));
    keys();
    await settle();
    expect(argsOf(fake, 'set_pause_hotkey')).toEqual([{ key: name }]);
    expect(screen.getByTestId('hotkey-pause')).toHaveTextContent(name);
  });
});

describe('sliders and switch', () => {
  it('every slider step sends one call, then reloads the settings', async () => {
    const { fake } = await renderDialog(<SettingsDialog onClose={() => {}} />);
    const interval = screen.getByTestId('mouse-move-interval');
    expect(screen.getByTestId('mouse-move-interval-value')).toHaveTextContent('Off');
    for (const value of ['10', '20', '200']) fireEvent.change(interval, { target: { value } });
    await settle();
    expect(argsOf(fake, 'set_mouse_move_interval')).toEqual([{ ms: 10 }, { ms: 20 }, { ms: 200 }]);
    expect(screen.getByTestId('mouse-move-interval-value')).toHaveTextContent('200ms');
    fireEvent.change(screen.getByTestId('find-image-threshold'), { target: { value: '0.9' } });
    await settle();
    expect(argsOf(fake, 'set_find_image_threshold')).toEqual([{ threshold: 0.9 }]);
    expect(useAppStore.getState().settings.find_image_threshold).toBe(0.9);
    expect(fake.callsOf('get_settings').length).toBeGreaterThanOrEqual(5);
  });

  it('a refused threshold keeps the slider where it was moved and shows the text', async () => {
    const { fake } = await renderDialog(<SettingsDialog onClose={() => {}} />, { seed: { settings: { find_image_threshold: 0.3 } } });
    expect(screen.getByTestId('find-image-threshold-value')).toHaveTextContent('0.30');
    fake.failNext('set_find_image_threshold', '閾値は 0.0〜1.0 の範囲で指定してください');
    fireEvent.change(screen.getByTestId('find-image-threshold'), { target: { value: '0.6' } });
    await settle();
    expect(screen.getByTestId('find-image-threshold-value')).toHaveTextContent('0.60');
    expect(useAppStore.getState().settings.find_image_threshold).toBe(0.3);
    expect(screen.getByTestId('settings-message')).toHaveTextContent('閾値は');
  });

  it('the switch shows the reloaded setting', async () => {
    const { fake } = await renderDialog(<SettingsDialog onClose={() => {}} />);
    const toggle = screen.getByTestId('relative-coords');
    expect(toggle).toHaveAttribute('aria-checked', 'false');
    fireEvent.click(toggle);
    await settle();
    expect(argsOf(fake, 'set_relative_coords_mode')).toEqual([{ enabled: true }]);
    expect(toggle).toHaveAttribute('aria-checked', 'true');
  });
});

describe('MCP port and token', () => {
  it.each([
    ['80', null, true],
    ['70000', null, true],
    ['65535', 65535, false],
    ['8080.9', 8080, false],
  ])('port text %j sends %j', async (text, sent, refused) => {
    const { fake } = await renderDialog(<SettingsDialog onClose={() => {}} />);
    const field = screen.getByTestId('mcp-port');
    fireEvent.change(field, { target: { value: text } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await settle();
    expect(argsOf(fake, 'set_mcp_port')).toEqual(sent === null ? [] : [{ port: sent }]);
    expect(screen.queryByTestId('mcp-port-message') !== null).toBe(refused);
    if (refused) expect(screen.getByTestId('mcp-port-message')).toHaveTextContent('Port must be between 1024 and 65535');
  });

  it('Enter then leaving the field saves twice; the copied address takes the saved port', async () => {
    const { fake } = await renderDialog(<SettingsDialog onClose={() => {}} />);
    const writeText = vi.spyOn(navigator.clipboard, 'writeText');
    const field = screen.getByTestId('mcp-port');
    fireEvent.change(field, { target: { value: '40000' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.blur(field);
    await settle();
    expect(argsOf(fake, 'set_mcp_port')).toEqual([{ port: 40000 }, { port: 40000 }]);
    fireEvent.click(screen.getByTestId('mcp-copy'));
    expect(screen.getByTestId('mcp-copy')).toHaveTextContent('Copied ✓');
    await settle();
    expect(writeText).toHaveBeenCalledWith('http://127.0.0.1:40000/mcp?token=5f0c6e9a-3b7d-4c1e-9a2f-8d4b6c0e1f23');
  });

  it('a port the native side refuses shows its text under the field', async () => {
    const { fake } = await renderDialog(<SettingsDialog onClose={() => {}} />);
    fake.failNext('set_mcp_port', '設定ファイルの書き込みに失敗しました');
    const field = screen.getByTestId('mcp-port');
    fireEvent.change(field, { target: { value: '41000' } });
    fireEvent.blur(field);
    await settle();
    expect(screen.getByTestId('mcp-port-message')).toHaveTextContent('設定ファイルの書き込みに失敗しました');
    expect(screen.queryByTestId('settings-message')).toBeNull();
  });

  it.each([
    ['an empty token', (fake) => fake.override('get_mcp_token', () => '')],
    ['a refused token', (fake) => fake.fail('get_mcp_token', 'no token')],
  ])('%s keeps the token row hidden', async (_, arrange) => {
    const { createFakeNative } = await import('../../../src/testing/fakeNative.js');
    const fake = createFakeNative();
    arrange(fake);
    await renderDialog(<SettingsDialog onClose={() => {}} />, { fake });
    expect(fake.callsOf('get_mcp_token')).toHaveLength(1);
    expect(screen.queryByTestId('mcp-token-row')).toBeNull();
  });

  it('shows the token once known; the backdrop closes, the panel does not', async () => {
    const onClose = vi.fn();
    await renderDialog(<SettingsDialog onClose={onClose} />, { lang: 'ja' });
    expect(screen.getByTestId('mcp-token')).toHaveTextContent('5f0c6e9a-3b7d-4c1e-9a2f-8d4b6c0e1f23');
    expect(screen.getByText('URL コピー')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('dialog'));
    fireEvent.keyDown(document.body, { key: 'Escape', code: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByTestId('settings-dialog'));
    fireEvent.click(screen.getByTestId('settings-dialog'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
