import { useCallback, useEffect, useState } from 'react';
import * as commands from '../../native/commands.js';
import { useTexts } from '../../i18n/useTexts.js';
import { formatLogTime, HISTORY_LIMIT, kindTag, statusDotClass } from './historyFormat.js';

const SMALL_BUTTON = 'rounded px-2 py-0.5 text-xs disabled:opacity-40';

// The execution log, newest first, in place of the main panel. It loads when shown and on
// Refresh; failures keep what is shown.
export default function HistoryView() {
  const { t, lang } = useTexts();
  const [entries, setEntries] = useState(/** @type {import('../../native/generated/types.js').LogEntry[]} */ ([]));
  const [loading, setLoading] = useState(true);

  const load = useCallback(() => {
    setLoading(true);
    commands
      .listLogEntries(HISTORY_LIMIT)
      .then(setEntries)
      .catch(() => {})
      .finally(() => setLoading(false));
  }, []);
  useEffect(load, [load]);

  const clear = () =>
    commands
      .clearLogEntries()
      .then(() => setEntries([]))
      .catch(() => {});

  let body;
  if (loading) {
    body = <div className="m-auto text-sm text-slate-500">{t('common.loading')}</div>;
  } else if (entries.length === 0) {
    body = <div className="m-auto text-sm text-slate-500">{t('log.empty')}</div>;
  } else {
    body = (
      <div data-testid="history-rows" className="flex flex-col overflow-y-auto">
        {entries.map((entry) => {
          const tag = kindTag(entry.target_type);
          return (
            <div key={entry.id} data-testid="history-row" className="flex items-center gap-2 border-b border-slate-800/60 px-4 py-1">
              <span data-status={entry.status} className={`h-2 w-2 shrink-0 rounded-full ${statusDotClass(entry.status)}`} />
              <span className={`shrink-0 rounded px-1 text-[10px] font-bold ${tag.className}`}>{tag.text}</span>
              <span className="min-w-0 flex-1 truncate text-sm text-slate-200">{entry.name}</span>
              {/* The entry is written when the run stops: its time is the run's end. */}
              <span data-testid="history-ended" className="shrink-0 text-xs text-slate-500">
                {t('log.ended_at', { time: formatLogTime(entry.started_at, lang) })}
              </span>
            </div>
          );
        })}
      </div>
    );
  }

  return (
    <div data-testid="history-view" className="flex min-h-0 min-w-0 flex-1 flex-col bg-slate-950">
      <div className="flex shrink-0 items-center justify-between border-b border-slate-800 px-4 py-2">
        <h2 className="text-sm font-semibold text-slate-100">{t('log.title')}</h2>
        <div className="flex gap-2">
          <button type="button" onClick={load} className={`${SMALL_BUTTON} bg-slate-700 text-slate-200 hover:bg-slate-600`}>
            {t('common.refresh')}
          </button>
          <button
            type="button"
            data-testid="history-clear"
            disabled={entries.length === 0}
            onClick={clear}
            className={`${SMALL_BUTTON} bg-red-900/60 text-red-300 hover:bg-red-800`}
          >
            {t('common.clear')}
          </button>
        </div>
      </div>
      {body}
    </div>
  );
}
