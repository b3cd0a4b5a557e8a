// Formatting and input building of the scheduler dialog.

const localeOf = (lang) => (lang === 'ja' ? 'ja-JP' : 'en-US');

export function formatScheduleDate(text, lang) {
  if (!text) return '—';
  return new Date(text).toLocaleString(localeOf(lang), {
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
  });
}

// Seconds beyond whole minutes are dropped.
export function formatInterval(seconds, t) {
  if (seconds < 60) return t('schedule.secs', { n: seconds });
  if (seconds < 3600) return t('schedule.mins', { n: Math.floor(seconds / 60) });
  if (seconds % 3600 === 0) return t('schedule.hours', { n: seconds / 3600 });
  return t('schedule.hours_mins', {
    h: Math.floor(seconds / 3600),
    m: Math.floor((seconds % 3600) / 60),
  });
}

const pad = (value) => String(value).padStart(2, '0');

// A local date and time as the date-time field holds it: YYYY-MM-DDTHH:MM.
export function localDateTimeText(date) {
  return (
    `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}` +
    `T${pad(date.getHours())}:${pad(date.getMinutes())}`
  );
}

export const DEFAULT_RUN_DELAY_MS = 5 * 60 * 1000;

export function defaultRunTime(now) {
  return localDateTimeText(new Date(now.getTime() + DEFAULT_RUN_DELAY_MS));
}

// A number field's value: an empty field counts 0.
const numberOf = (text) => (text === '' || text === undefined ? 0 : Number(text));

// The create_schedule input from the form, checked in the order the user meets the
// faults. Answers { input } or { error: textKey }; a run time the page cannot read (a
// cleared or half-typed field) is refused like any other fault.
export function buildScheduleInput(form) {
  const name = form.name.trim();
  if (name === '') return { error: 'schedule.err_name' };
  if (form.targetId === '') return { error: 'schedule.err_target' };
  const input = {
    name,
    target_type: form.targetType,
    target_id: form.targetId,
    trigger_type: form.triggerType,
    speed: numberOf(form.speed),
    loop_count: numberOf(form.passes),
  };
  if (form.triggerType === 'once') {
    const runAt = form.runTime ? new Date(form.runTime) : null;
    if (runAt === null || Number.isNaN(runAt.getTime())) return { error: 'schedule.err_run_time' };
    input.run_at = runAt.toISOString();
  } else if (form.triggerType === 'window_focus') {
    const title = form.windowTitle.trim();
    if (title === '') return { error: 'schedule.err_window_title' };
    input.window_title = title;
  } else if (form.triggerType === 'interval') {
    const seconds = numberOf(form.hours) * 3600 + numberOf(form.minutes) * 60;
    if (!(seconds > 0)) return { error: 'schedule.err_interval' };
    input.interval_secs = seconds;
  }
  return { input };
}

/** @param {import('../../native/generated/types.js').ScheduleTrigger} trigger */
export function triggerText(trigger, t, lang) {
  if (trigger.type === 'once') {
    return t('schedule.once_label', { date: formatScheduleDate(trigger.run_at, lang) });
  }
  if (trigger.type === 'window_focus') return t('schedule.window_focus_label', { title: trigger.title });
  return t('schedule.interval_label', { interval: formatInterval(trigger.interval_secs, t) });
}
