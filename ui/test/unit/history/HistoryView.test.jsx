import { fireEvent, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import HistoryView from '../../../src/components/history/HistoryView.jsx';
import { createFakeNative } from '../../../src/testing/fakeNative.js';
import { argsOf, renderDialog, settle } from '../dialogs/dialogKit.jsx';

process.env.TZ = 'Asia/Tokyo';

async function fakeWithLog(count) {
  const fake = createFakeNative();
  fake.install(window, 'main');
  for (let index = 0; index < count; index += 1) {
    await window.__dovrenik.invoke('add_log_entry', { name: `run ${index}`, targetType: index % 2 ? 'script' : 'macro', status: 'ok' });
  }
  return fake;
}

describe('execution history', () => {
  it('shows the newest 100 of a longer log, newest first, each written entry green', async () => {
    const fake = await fakeWithLog(120);
    await renderDialog(<HistoryView />, { fake });
    expect(argsOf(fake, 'list_log_entries')).toEqual([{ limit: 100 }]);
    const rows = screen.getAllByTestId('history-row');
    expect(rows).toHaveLength(100);
    expect(rows[0]).toHaveTextContent('run 119');
    expect(rows[0]).toHaveTextContent('SCR');
    expect(rows[1]).toHaveTextContent('REC');
    expect(rows.every((row) => row.querySelector('[data-status="ok"]').className.includes('bg-green-500'))).toBe(true);
  });

  // The entry is written as its run stops: the time shown is the end.
  it.each([
    ['en', /^Ended \d\d\/\d\d, \d\d:\d\d:\d\d [AP]M$/],
    ['ja', /^\d\d\/\d\d \d\d:\d\d:\d\d 終了$/],
  ])('in %s the time is labelled as the end of the run', async (lang, shown) => {
    const fake = await fakeWithLog(1);
    await renderDialog(<HistoryView />, { fake, lang });
    expect(screen.getByTestId('history-ended').textContent.replace(/\u202f/g, ' ')).toMatch(shown);
  });

  it('refresh picks up new entries; clear empties without asking and disables itself', async () => {
    const fake = await fakeWithLog(1);
    await renderDialog(<HistoryView />, { fake, lang: 'ja' });
    expect(screen.getAllByTestId('history-row')).toHaveLength(1);
    await window.__dovrenik.invoke('add_log_entry', { name: 'later', targetType: 'macro', status: 'ok' });
    expect(screen.getAllByTestId('history-row')).toHaveLength(1);
    fireEvent.click(screen.getByText('更新'));
    expect(screen.getByText('読み込み中…')).toBeInTheDocument();
    await settle();
    expect(screen.getAllByTestId('history-row')[0]).toHaveTextContent('later');
    fireEvent.click(screen.getByTestId('history-clear'));
    await settle();
    expect(fake.callsOf('clear_log_entries')).toHaveLength(1);
    expect(screen.getByText('実行履歴はありません')).toBeInTheDocument();
    expect(screen.getByTestId('history-clear')).toBeDisabled();
  });

  it('failures keep what is shown and say nothing', async () => {
    const fake = await fakeWithLog(2);
    await renderDialog(<HistoryView />, { fake });
    fake.failNext('list_log_entries', 'ログファイル読み込み失敗');
    fake.failNext('clear_log_entries', 'ログクリア一時ファイル書き込み失敗');
    fireEvent.click(screen.getByText('Refresh'));
    await settle();
    fireEvent.click(screen.getByTestId('history-clear'));
    await settle();
    expect(screen.getAllByTestId('history-row')).toHaveLength(2);
    const failing = createFakeNative();
    failing.fail('list_log_entries', 'ログファイル読み込み失敗');
    await renderDialog(<HistoryView />, { fake: failing });
    expect(screen.getAllByText('No execution history')).toHaveLength(1);
  });
});
