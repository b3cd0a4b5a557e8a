import { act, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { macro, openItemMenu, renderSidebar, rowNames, settle } from './sidebarTestKit.jsx';

const openMore = async (user, title = 'More') => {
  await user.click(screen.getByTitle(title));
  return screen.getByTestId('more-menu');
};
const toast = () => screen.queryByTestId('toast')?.textContent ?? null;

afterEach(() => vi.useRealTimers());

describe('more menu', () => {
  it('switches the language, stores it, and later duplicates take the new suffix', async () => {
    const { fake, user } = await renderSidebar({ macros: [macro('alpha')], lang: 'ja' });
    let menu = await openMore(user, 'その他');
    expect(within(menu).getByText('English')).toBeInTheDocument();
    await user.click(within(menu).getByText('English'));
    expect(screen.queryByTestId('more-menu')).toBeNull();
    expect(window.localStorage.getItem('dovrenik_lang')).toBe('en');
    expect(screen.getByText('Start Recording')).toBeInTheDocument();
    menu = await openMore(user);
    expect(within(menu).getByText('日本語')).toBeInTheDocument();
    await user.keyboard('{Escape}');
    expect(screen.getByTestId('more-menu')).toBe(menu);
    await user.click(screen.getByText('REC'));
    const itemMenu = await openItemMenu(user, 'alpha');
    await user.click(within(itemMenu).getByText('Duplicate'));
    await settle();
    expect(fake.callsOf('duplicate_macro')[0].args.lang).toBe('en');
    expect(rowNames()).toContain('alpha (Copy)');
  });

  it('opens the mini player without waiting, and ignores its failure', async () => {
    const { fake, user } = await renderSidebar();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.failNext('open_mini_player', 'no window');
    await user.click(within(await openMore(user)).getByText('⊡ Mini Player'));
    await user.click(within(await openMore(user)).getByText('⊡ Mini Player'));
    await settle();
    expect(fake.callsOf('open_mini_player')).toHaveLength(2);
    expect(toast()).toBeNull();
  });

  it.each([
    ['a written backup', { path: '/tmp/b.json', macro_count: 2, script_count: 1 }, null, '✓ Exported 2 macro(s) / 1 script(s)'],
    ['a cancelled dialog', null, null, null],
    ['a refusal', null, 'マクロファイルの解析に失敗しました', '✗ Export failed: マクロファイルの解析に失敗しました'],
  ])('reports %s of the export in the toast', async (_, answer, refusal, expected) => {
    const { fake, user } = await renderSidebar();
    fake.override('export_data', () => {
      if (refusal) throw refusal;
      return answer;
    });
    await user.click(within(await openMore(user)).getByText('📤 Export'));
    expect(screen.queryByTestId('more-menu')).toBeNull();
    await settle();
    expect(toast()).toBe(expected);
  });

  it.each([
    ['en', '📤 Export', { title: 'Export backup', filterLabel: 'dovrenik backup' }],
    ['ja', '📤 エクスポート', { title: 'バックアップをエクスポート', filterLabel: 'dovrenik バックアップ' }],
  ])('titles the export dialog and names its filter in the page language (%s)', async (lang, entry, args) => {
    const { fake, user } = await renderSidebar({ lang });
    await user.click(within(await openMore(user, lang === 'ja' ? 'その他' : 'More')).getByText(entry));
    await settle();
    expect(fake.callsOf('export_data').map((call) => call.args)).toEqual([args]);
  });

  it.each([
    ['merge', 'Merge', { macro_count: 3, script_count: 1, skipped: 2 }, null, '✓ Imported 3 macro(s) / 1 script(s) (2 skipped)'],
    ['replace', 'Overwrite', { macro_count: 3, script_count: 0, skipped: 0 }, null, '✓ Imported 3 macro(s) / 0 script(s)'],
    ['merge', 'Merge', null, null, null],
    ['replace', 'Overwrite', null, 'インポートに失敗しました（元のデータを復元しました）: x', '✗ Import failed: インポートに失敗しました（元のデータを復元しました）: x'],
  ])('imports with mode %s from its button and reports it', async (mode, button, answer, refusal, expected) => {
    const { fake, user } = await renderSidebar();
    fake.override('import_data', () => {
      if (refusal) throw refusal;
      return answer;
    });
    const menu = await openMore(user);
    await user.click(within(menu).getByText('📥 Import'));
    expect(within(menu).getByText('Select import method:')).toBeInTheDocument();
    expect(within(menu).queryByText('📤 Export')).toBeNull();
    await user.click(within(menu).getByText(button));
    expect(screen.queryByTestId('more-menu')).toBeNull();
    await settle();
    expect(fake.callsOf('import_data').map((call) => call.args)).toEqual([{ mode, title: 'Import backup', filterLabel: 'dovrenik backup' }]);
    expect(toast()).toBe(expected);
    const reloads = fake.calls.slice(-2).map((call) => call.name);
    if (answer) expect(reloads).toEqual(['list_macros', 'list_scripts']);
    const reopened = await openMore(user);
    expect(within(reopened).getByText('📥 Import')).toBeInTheDocument();
  });

  it('reports a failed reload after an import as a failed import', async () => {
    const { fake, user } = await renderSidebar();
    fake.override('import_data', () => ({ macro_count: 1, script_count: 0, skipped: 0 }));
    fake.failNext('list_scripts', 'スクリプトインデックスの解析に失敗しました');
    const menu = await openMore(user);
    await user.click(within(menu).getByText('📥 Import'));
    await user.click(within(menu).getByText('Merge'));
    await settle();
    expect(toast()).toBe('✗ Import failed: スクリプトインデックスの解析に失敗しました');
  });

  it('keeps the import chooser across a press outside; only its ✕ or an import hides it', async () => {
    const { user } = await renderSidebar();
    let menu = await openMore(user);
    await user.click(within(menu).getByText('📥 Import'));
    await user.click(screen.getByText('REC'));
    expect(screen.queryByTestId('more-menu')).toBeNull();
    menu = await openMore(user);
    expect(within(menu).getByTestId('import-chooser')).toBeInTheDocument();
    await user.click(within(menu).getByText('✕'));
    expect(screen.getByTestId('more-menu')).toBe(menu);
    expect(within(menu).getByText('📤 Export')).toBeInTheDocument();
  });

  it('shows a toast for 3 s, a second one replacing the first with its own full time', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { fake, user } = await renderSidebar();
    let count = 0;
    fake.override('export_data', () => {
      count += 1;
      return { path: '/p', macro_count: count, script_count: 0 };
    });
    await user.click(within(await openMore(user)).getByText('📤 Export'));
    await settle();
    expect(toast()).toBe('✓ Exported 1 macro(s) / 0 script(s)');
    expect(screen.getByTestId('toast')).toHaveAttribute('title', toast());
    act(() => vi.advanceTimersByTime(2000));
    await user.click(within(await openMore(user)).getByText('📤 Export'));
    await settle();
    act(() => vi.advanceTimersByTime(2500));
    expect(toast()).toBe('✓ Exported 2 macro(s) / 0 script(s)');
    act(() => vi.advanceTimersByTime(600));
    expect(toast()).toBeNull();
  });

  it('keeps a failure until it is dismissed, however long it stays, and a success replaces it', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { fake, user } = await renderSidebar();
    fake.failNext('import_data', 'スクリプトインデックスの解析に失敗しました: expected value at line 1 column 1');
    const menu = await openMore(user);
    await user.click(within(menu).getByText('📥 Import'));
    await user.click(within(menu).getByText('Merge'));
    await settle();
    act(() => vi.advanceTimersByTime(60000));
    expect(toast()).toBe('✗ Import failed: スクリプトインデックスの解析に失敗しました: expected value at line 1 column 1');
    expect(screen.getByTestId('toast').className).not.toMatch(/truncate|line-clamp/);
    await user.click(screen.getByTitle('Close'));
    expect(toast()).toBeNull();
    fake.failNext('export_data', 'disk full');
    await user.click(within(await openMore(user)).getByText('📤 Export'));
    await settle();
    fake.override('export_data', () => ({ path: '/p', macro_count: 1, script_count: 0 }));
    await user.click(within(await openMore(user)).getByText('📤 Export'));
    await settle();
    expect(toast()).toBe('✓ Exported 1 macro(s) / 0 script(s)');
    expect(screen.queryByTitle('Close')).toBeNull();
    act(() => vi.advanceTimersByTime(3000));
    expect(toast()).toBeNull();
  });

  it('shows export and import failures as text, never as markup', async () => {
    const { fake, user } = await renderSidebar();
    fake.override('export_data', () => {
      throw '<img src=x onerror="window.hacked=1">';
    });
    await user.click(within(await openMore(user)).getByText('📤 Export'));
    await settle();
    expect(toast()).toBe('✗ Export failed: <img src=x onerror="window.hacked=1">');
    expect(document.querySelector('img')).toBeNull();
  });
});
