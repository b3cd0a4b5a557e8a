// How a log entry is drawn: its status colour, kind tag and the time its run ended (the
// entry's `started_at`, written when the run stops).

export function statusDotClass(status) {
  if (status === 'ok') return 'bg-green-500';
  if (status === 'stopped') return 'bg-yellow-500';
  return 'bg-red-500';
}

export function kindTag(targetType) {
  return targetType === 'macro'
    ? { text: 'REC', className: 'bg-blue-900/60 text-blue-300' }
    : { text: 'SCR', className: 'bg-purple-900/60 text-purple-300' };
}

export function formatLogTime(time, lang) {
  return new Date(time).toLocaleString(lang === 'ja' ? 'ja-JP' : 'en-US', {
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
  });
}

export const HISTORY_LIMIT = 100;
