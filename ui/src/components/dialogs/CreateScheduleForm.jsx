import { revealNode } from './revealNode.js';
import Button from '../shared/Button.jsx';

const FIELD =
  'rounded border border-slate-600 bg-slate-800 px-2 py-1 text-sm text-slate-100 outline-none focus:border-slate-400';
// The web view draws native selects in the desktop theme, light on a light ground; the
// page's own colours need its drawing off.
const SELECT = `${FIELD} appearance-none pr-6`;

// The fields of a new schedule. The values live in the dialog, so closing and reopening
// the form keeps them.
export default function CreateScheduleForm({ form, update, macros, scripts, message, saving, onCancel, onAdd, t }) {
  const targets = form.targetType === 'script' ? scripts : macros;
  const field = (key) => (event) => update({ [key]: event.target.value });
  return (
    <div data-testid="schedule-form" className="flex flex-col gap-2 px-4 py-3">
      <div className="text-sm font-semibold">{t('schedule.new_title')}</div>
      {message && (
        <div key={message} ref={revealNode} role="alert" data-testid="schedule-message" className="text-xs text-red-400">
          {message}
        </div>
      )}
      <input
        data-testid="schedule-name"
        type="text"
        value={form.name}
        placeholder={t('schedule.name_placeholder')}
        onChange={field('name')}
        className={FIELD}
      />
      <div className="flex gap-2">
        <select
          data-testid="schedule-target-type"
          value={form.targetType}
          onChange={(event) => update({ targetType: event.target.value, targetId: '' })}
          className={SELECT}
        >
          <option value="macro">{t('schedule.target_macro')}</option>
          <option value="script">{t('schedule.target_script')}</option>
        </select>
        <select data-testid="schedule-target" value={form.targetId} onChange={field('targetId')} className={`${SELECT} min-w-0 flex-1`}>
          <option value="">{t('schedule.target_select')}</option>
          {targets.map((item) => (
            <option key={item.id} value={item.id}>
              {item.name}
            </option>
          ))}
        </select>
      </div>
      <div className="flex items-center gap-2">
        <select data-testid="schedule-trigger" value={form.triggerType} onChange={field('triggerType')} className={SELECT}>
          <option value="once">{t('schedule.once')}</option>
          <option value="interval">{t('schedule.interval')}</option>
          <option value="window_focus">{t('schedule.window_focus')}</option>
        </select>
        {form.triggerType === 'once' && (
          <input data-testid="schedule-run-time" type="datetime-local" value={form.runTime} onChange={field('runTime')} className={`${FIELD} min-w-0 flex-1`} />
        )}
        {form.triggerType === 'window_focus' && (
          <input
            data-testid="schedule-window-title"
            type="text"
            value={form.windowTitle}
            placeholder={t('schedule.window_title_placeholder')}
            onChange={field('windowTitle')}
            className={`${FIELD} min-w-0 flex-1`}
          />
        )}
        {form.triggerType === 'interval' && (
          <>
            <input data-testid="schedule-hours" type="number" min={0} max={999} value={form.hours} onChange={field('hours')} className={`${FIELD} w-16`} />
            <span className="text-xs text-slate-400">{t('schedule.hours_unit')}</span>
            <input data-testid="schedule-minutes" type="number" min={0} max={59} value={form.minutes} onChange={field('minutes')} className={`${FIELD} w-16`} />
            <span className="text-xs text-slate-400">{t('schedule.every_label')}</span>
          </>
        )}
      </div>
      <div className="flex items-center gap-2 text-xs text-slate-400">
        <span>{t('schedule.speed_label')}</span>
        <input data-testid="schedule-speed" type="number" min={0.1} max={10} step={0.1} value={form.speed} onChange={field('speed')} className={`${FIELD} w-16`} />
        <span>{t('schedule.loop_label')}</span>
        <input data-testid="schedule-passes" type="number" min={1} max={9999} value={form.passes} onChange={field('passes')} className={`${FIELD} w-16`} />
        <span>{t('schedule.loop_suffix')}</span>
      </div>
      <div className="flex justify-end gap-2">
        <Button size="small" onClick={onCancel}>
          {t('common.cancel')}
        </Button>
        <Button size="small" tone="primary" testId="schedule-add" disabled={saving} onClick={onAdd}>
          {saving ? t('common.saving') : t('schedule.add')}
        </Button>
      </div>
    </div>
  );
}
