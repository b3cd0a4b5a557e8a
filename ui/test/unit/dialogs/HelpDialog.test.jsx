import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import HelpDialog from '../../../src/components/dialogs/HelpDialog.jsx';
import { DEFAULT_SETTINGS, INITIAL_STATE, useAppStore } from '../../../src/store/useAppStore.js';
import { useLangStore } from '../../../src/i18n/useLangStore.js';

function renderHelp({ lang = 'en', settings = {} } = {}) {
  useAppStore.setState({ ...INITIAL_STATE, settings: { ...DEFAULT_SETTINGS, ...settings } });
  useLangStore.setState({ lang });
  const onClose = vi.fn();
  const user = userEvent.setup();
  const view = render(<HelpDialog onClose={onClose} />);
  return { onClose, user, ...view };
}

const content = () => screen.getByTestId('help-tab-content');
const tab = (name) => screen.getByRole('tab', { name });
const codeBlocks = () => within(content()).getAllByTestId('help-code-block');
const openCategories = () =>
  screen
    .getAllByTestId('help-category')
    .filter((category) => category.querySelector('button').getAttribute('aria-expanded') === 'true')
    .map((category) => category.querySelector('button span').textContent);

afterEach(() => vi.useRealTimers());

describe('help dialog', () => {
  it('opens on the introduction and switches among its five tabs', async () => {
    const { user } = renderHelp({ settings: { record_hotkey: 'F2', play_hotkey: 'Ctrl+P' } });
    expect(screen.getAllByRole('tab').map((node) => node.textContent)).toEqual(['Intro', 'REC', 'SCR', 'Scheduler', 'MCP']);
    expect(tab('Intro')).toHaveAttribute('aria-selected', 'true');
    const hotkeys = screen.getByTestId('help-hotkeys');
    expect([...hotkeys.querySelectorAll('kbd')].map((cap) => cap.textContent)).toEqual(['F2', 'Ctrl+P']);
    for (const [name, heading] of [
      ['REC', 'How to Record'],
      ['SCR', 'Command Reference'],
      ['Scheduler', 'Trigger Types'],
      ['MCP', 'Available Tools (18)'],
      ['Intro', 'REC vs SCR'],
    ]) {
      await user.click(tab(name));
      expect(tab(name)).toHaveAttribute('aria-selected', 'true');
      expect(within(content()).getByText(heading)).toBeInTheDocument();
    }
  });

  it('draws the hot keys of the steps as key caps, in the current language', async () => {
    const { user } = renderHelp();
    await user.click(tab('REC'));
    const steps = within(content()).getAllByTestId('help-step');
    expect(steps).toHaveLength(6);
    const first = steps[0].lastChild;
    expect(first.childNodes[0].textContent).toBe('Press ');
    expect(first.querySelector('kbd').textContent).toBe('F9');
    expect(first.textContent).toBe('Press F9 while the app is running to start recording. The recording indicator in the sidebar will light up.');
    expect([...content().querySelectorAll('kbd')].map((cap) => cap.textContent)).toEqual(['F9', 'F9', 'F5', 'F5']);
    act(() => useLangStore.setState({ lang: 'ja' }));
    expect(within(content()).getAllByTestId('help-step')[0].lastChild.textContent).toBe(
      'アプリを起動した状態で F9 を押すと記録が開始します。サイドバーの「記録中」インジケーターが点灯します。',
    );
    await user.click(screen.getByRole('tab', { name: 'SCR' }));
    expect(content().querySelector('kbd').textContent).toBe('F5');
  });

  it('opens at most one catalogue category, and forgets it when the tab changes', async () => {
    const { user } = renderHelp();
    await user.click(tab('SCR'));
    expect(screen.getAllByTestId('help-category')).toHaveLength(11);
    expect(openCategories()).toEqual([]);
    await user.click(screen.getByRole('button', { name: /Keyboard/ }));
    expect(openCategories()).toEqual(['Keyboard']);
    expect(screen.getAllByTestId('help-entry')).toHaveLength(5);
    await user.click(screen.getByRole('button', { name: /Mouse/ }));
    expect(openCategories()).toEqual(['Mouse']);
    expect(screen.getByRole('button', { name: /Mouse/ })).toHaveTextContent('▲');
    expect(screen.getByRole('button', { name: /Keyboard/ })).toHaveTextContent('▼');
    await user.click(screen.getByRole('button', { name: /Mouse/ }));
    expect(openCategories()).toEqual([]);
    await user.click(screen.getByRole('button', { name: /Error Handling/ }));
    const tryEntry = screen.getAllByTestId('help-entry')[1];
    expect(tryEntry.querySelector('pre').textContent).toBe('TRY\n  READ_FILE data.txt content\nCATCH err\n  PRINT $err\nENDTRY');
    await user.click(tab('Intro'));
    await user.click(tab('SCR'));
    expect(openCategories()).toEqual([]);
  });

  // Where a text would send the user to a control this window lacks, it names the one there
  // is; the Windows location of the client's configuration is shown as such, and no sample
  // writes a drive letter.
  it.each([
    [
      'en',
      {
        scheduler: ['Open the scheduler from "🕐 Scheduler" in the sidebar\'s ⋯ menu', 'Click the ⋯ button in the top-right of the sidebar and choose "🕐 Scheduler" to open the scheduler.'],
        manage: [
          'Hover over a macro name and choose "Rename" in its ⋯ menu',
          'Click "Delete" in the ⋯ menu to remove a macro',
          'Click "Duplicate" in the ⋯ menu to copy a macro',
          'Drag the handle on the left to reorder',
          'Click the "Convert to SCR" button to edit as a script',
        ],
        triggers: ['Run Once', 'Repeat'],
        notify: 'Show notification dialog (non-blocking)',
        configCaption: 'Config file location (Windows)',
      },
    ],
    [
      'ja',
      {
        scheduler: ['サイドバーの ⋯ メニューの「🕐 スケジューラ」からスケジューラを開き', 'サイドバー右上の ⋯ ボタンをクリックし、「🕐 スケジューラ」を選んでスケジューラを開きます。'],
        manage: [
          'マクロ名にカーソルを合わせて ⋯ メニューの「名前を変更」で名前を変更',
          '⋯ メニューの「削除」でマクロを削除',
          '⋯ メニューの「複製」でマクロをコピー',
          '左端のハンドルをドラッグして並び替え',
          'SCR変換ボタンでスクリプトに変換して編集可能',
        ],
        triggers: ['1回実行', '繰り返し'],
        notify: '通知ダイアログを表示（非ブロッキング）',
        configCaption: '設定ファイルの場所（Windows）',
      },
    ],
  ])('points at what this window has (%s)', async (lang, expected) => {
    const { user } = renderHelp({ lang });
    const texts = [];
    for (const node of screen.getAllByRole('tab')) {
      await user.click(node);
      for (const category of within(content()).queryAllByTestId('help-category')) {
        await user.click(category.querySelector('button'));
        texts.push(content().textContent);
      }
      texts.push(content().textContent);
    }
    const all = texts.join('\n');
    expect(all).not.toMatch(/C:[/\\]|🕐 (button|ボタン)|edit button|delete button|duplicate button|編集ボタン|削除ボタン|複製ボタン/);
    expect(all).toContain(expected.notify);
    expect(all).toContain(expected.configCaption);
    await user.click(tab(lang === 'ja' ? 'スケジューラ' : 'Scheduler'));
    for (const text of expected.scheduler) expect(content().textContent).toContain(text);
    const cards = within(content()).getByText(expected.triggers[0]).parentElement.parentElement;
    expect([...cards.children].map((card) => card.firstChild.textContent)).toEqual(expected.triggers);
    await user.click(tab('REC'));
    expect([...content().querySelectorAll('li')].map((line) => line.lastChild.textContent)).toEqual(expected.manage);
  });

  it('shows the MCP samples for the configured port, none of them with the token', async () => {
    const { user } = renderHelp({ settings: { mcp_port: 40000 } });
    await user.click(tab('MCP'));
    const shown = codeBlocks().map((block) => block.querySelector('pre').textContent);
    const url = 'http://127.0.0.1:40000/mcp';
    expect(shown).toEqual([
      url,
      '%APPDATA%\\Claude\\claude_desktop_config.json',
      `{\n  "mcpServers": {\n    "dovrenik": {\n      "url": "${url}"\n    }\n  }\n}`,
      `curl -X POST ${url} \\\n  -H "Content-Type: application/json" \\\n` +
        `  -d '{"jsonrpc":"2.0","id":1,"method":"tools/list","params":{}}'`,
      `curl -X POST ${url} \\\n  -H "Content-Type: application/json" \\\n` +
        "  -d '{\n" +
        '  "jsonrpc":"2.0","id":2,"method":"tools/call",\n' +
        '  "params":{"name":"create_script",\n' +
        '    "arguments":{"name":"hello","content":"WAIT 500\\nKEY ENTER"}}}\'',
    ]);
    expect(JSON.parse(shown[2])).toEqual({ mcpServers: { dovrenik: { url } } });
    expect(content().textContent).not.toMatch(/token/i);
    for (const [index, block] of codeBlocks().entries()) {
      await user.click(within(block).getByTitle('Copy'));
      expect(await navigator.clipboard.readText()).toBe(shown[index]);
    }
    expect(within(content()).getAllByTestId('mcp-tool-group')).toHaveLength(5);
    expect(within(content()).getAllByTestId('mcp-tool')).toHaveLength(18);
    expect(within(content()).getByText('Total 18 tools')).toBeInTheDocument();
    act(() => useLangStore.setState({ lang: 'ja' }));
    expect(within(content()).getByText('合計 18 ツール')).toBeInTheDocument();
    expect(within(content()).getByText('マクロ操作')).toBeInTheDocument();
    expect(within(content()).getByText('保存済み REC マクロ一覧を返す')).toBeInTheDocument();
  });

  it('follows a port change in the store and uses 39000 when none is set', async () => {
    const { user } = renderHelp({ settings: { mcp_port: undefined } });
    await user.click(tab('MCP'));
    expect(codeBlocks()[0].querySelector('pre').textContent).toBe('http://127.0.0.1:39000/mcp');
    act(() => useAppStore.setState({ settings: { ...DEFAULT_SETTINGS, mcp_port: 41234 } }));
    expect(codeBlocks()[0].querySelector('pre').textContent).toBe('http://127.0.0.1:41234/mcp');
  });

  describe('copy button', () => {
    let writeText;
    beforeEach(() => {
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    });
    const mountWith = (clipboard) => {
      renderHelp({ settings: { mcp_port: 40000 } });
      writeText = vi.fn(clipboard);
      Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
      fireEvent.click(tab('MCP'));
      return within(codeBlocks()[0]).getByTitle('Copy');
    };

    it('shows ✓ once the clipboard took the text, for 1.5 s', async () => {
      const button = mountWith(() => Promise.resolve());
      expect(button.querySelector('svg[data-icon=copy]')).not.toBeNull();
      await act(async () => fireEvent.click(button));
      expect(writeText).toHaveBeenCalledWith('http://127.0.0.1:40000/mcp');
      expect(button.textContent).toBe('✓');
      await act(async () => vi.advanceTimersByTime(1499));
      expect(button.textContent).toBe('✓');
      await act(async () => vi.advanceTimersByTime(1));
      expect(button.querySelector('svg[data-icon=copy]')).not.toBeNull();
    });

    it('keeps the copy icon and reports nothing when the write is refused', async () => {
      const error = vi.spyOn(console, 'error').mockImplementation(() => {});
      const button = mountWith(() => Promise.reject(new Error('denied')));
      await act(async () => fireEvent.click(button));
      expect(button.querySelector('svg[data-icon=copy]')).not.toBeNull();
      expect(screen.queryByRole('alert')).toBeNull();
      error.mockRestore();
    });
  });

  it.each([
    ['the ✕ of the title bar', () => screen.getByRole('button', { name: '✕' })],
    ['the close button of the footer', () => screen.getByRole('button', { name: 'Close' })],
    ['the backdrop', () => screen.getByTestId('help-dialog')],
  ])('closes by %s, not by a click on the panel or Escape', async (_, target) => {
    const { user, onClose } = renderHelp();
    await user.click(screen.getByRole('dialog'));
    await user.keyboard('{Escape}');
    expect(onClose).not.toHaveBeenCalled();
    await user.click(target());
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
