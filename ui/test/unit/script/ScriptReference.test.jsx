import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useLangStore } from '../../../src/i18n/useLangStore.js';
import ScriptReference from '../../../src/components/script/ScriptReference.jsx';

let writeText;
beforeEach(() => {
  writeText = vi.fn(() => Promise.resolve());
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  useLangStore.setState({ lang: 'en' });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const entryFor = (syntax) =>
  screen.getAllByTestId('reference-entry').find((entry) => entry.textContent.startsWith(syntax));

describe('script reference', () => {
  // The notification is no Windows toast here, and the file samples name no drive.
  it.each([
    ['en', 'Show a toast notification (non-blocking)'],
    ['ja', '通知トーストを表示する（非ブロッキング）'],
  ])('uses this desktop\'s words and relative paths (%s)', (lang, notify) => {
    useLangStore.setState({ lang });
    render(<ScriptReference width={300} />);
    const text = screen.getByTestId('script-reference').textContent;
    for (const foreign of ['Windows', 'C:/']) expect(text).not.toContain(foreign);
    expect(entryFor('NOTIFY').textContent).toContain(notify);
    expect(entryFor('READ_FILE').querySelector('pre').textContent).toBe('READ_FILE data.txt content\nPRINT content');
  });

  it('follows the page language at once, English for any other', () => {
    render(<ScriptReference width={300} />);
    expect(screen.getByTestId('script-reference').style.width).toBe('300px');
    expect(screen.getAllByTestId('reference-entry')).toHaveLength(40);
    expect(entryFor('WAIT <ms>').textContent).toContain('Wait for the specified number of milliseconds');
    act(() => useLangStore.setState({ lang: 'ja' }));
    expect(entryFor('WAIT <ms>').textContent).toContain('指定ミリ秒だけ待機する');
    expect(screen.getByText('コマンドリファレンス')).toBeTruthy();
    act(() => useLangStore.setState({ lang: 'fr' }));
    expect(entryFor('KEY <name>')).toBeTruthy();
    const chips = screen.getByText('Available Key Names').nextSibling;
    expect([...chips.children].map((chip) => chip.textContent)).toEqual([
      'A–Z', '0–9', 'F1–F12', 'ENTER', 'SPACE', 'TAB', 'ESC', 'BACKSPACE', 'DELETE', 'SHIFT', 'CTRL',
      'ALT', 'UP', 'DOWN', 'LEFT', 'RIGHT', 'HOME', 'END', 'PAGEUP', 'PAGEDOWN']);
  });

  it('copies a sample with its lines and indentation, and shows ✓ for 1.5 s', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    render(<ScriptReference width={256} />);
    const button = within(entryFor('LOOP <count>')).getByTitle('Copy');
    expect(button.querySelector('svg[data-icon=copy]')).not.toBeNull();
    expect(button.className).toContain('invisible');
    expect(button.className).toContain('group-hover:visible');
    await act(async () => {
      fireEvent.click(button);
    });
    expect(writeText).toHaveBeenCalledWith('LOOP 3\n  KEY TAB\n  WAIT 100\nEND');
    expect(button.textContent).toBe('✓');
    const other = within(entryFor('WAIT <ms>')).getByTitle('Copy');
    expect(other.querySelector('svg[data-icon=copy]')).not.toBeNull();
    await act(async () => {
      vi.advanceTimersByTime(1499);
    });
    expect(button.textContent).toBe('✓');
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    expect(button.querySelector('svg[data-icon=copy]')).not.toBeNull();
  });

  it('keeps the copy icon and logs when the clipboard refuses', async () => {
    writeText.mockImplementation(() => Promise.reject(new Error('denied')));
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<ScriptReference width={256} />);
    const button = within(entryFor('WAIT <ms>')).getByTitle('Copy');
    await act(async () => {
      fireEvent.click(button);
    });
    expect(button.querySelector('svg[data-icon=copy]')).not.toBeNull();
    expect(logged).toHaveBeenCalled();
  });
});
