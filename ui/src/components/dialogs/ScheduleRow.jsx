import Switch from './Switch.jsx';
import { formatScheduleDate, triggerText } from './scheduleFormat.js';

// One planned run: its switch, kind tag, name, target and trigger, next run and delete.
export default function ScheduleRow({ schedule, macroName, scriptName, onToggle, onDelete, t, lang }) {
  const isMacro = schedule.target_type === 'macro';
  const target = macroName ?? scriptName ?? schedule.target_id;
  return (
    <div
      data-testid="schedule-row"
      data-schedule-id={schedule.id}
      className={`flex items-center gap-2 rounded bg-slate-800/60 px-2 py-1.5 ${schedule.enabled ? '' : 'opacity-60'}`}
    >
      <Switch
        on={schedule.enabled}
        title={t(schedule.enabled ? 'schedule.disable_tooltip' : 'schedule.enable_tooltip')}
        onClick={() => onToggle(!schedule.enabled)}
      />
      <span
        className={`shrink-0 rounded px-1 text-[10px] font-bold ${
          isMacro ? 'bg-blue-900/60 text-blue-300' : 'bg-purple-900/60 text-purple-300'
        }`}
      >
        {isMacro ? 'REC' : 'SCR'}
      </span>
      <div className="flex min-w-0 flex-1 flex-col">
        <span className="truncate text-sm text-slate-100">{schedule.name}</span>
        <span className="truncate text-xs text-slate-400">
          {target} · {triggerText(schedule.trigger, t, lang)}
        </span>
        {schedule.next_run_at && schedule.enabled && (
          <span className="text-xs text-slate-500">
            {t('schedule.next_run', { date: formatScheduleDate(schedule.next_run_at, lang) })}
          </span>
        )}
      </div>
      <button
        type="button"
        title={t('common.delete')}
        onClick={onDelete}
        className="shrink-0 rounded px-1 text-slate-400 hover:bg-slate-700"
      >
        🗑
      </button>
    </div>
  );
}
