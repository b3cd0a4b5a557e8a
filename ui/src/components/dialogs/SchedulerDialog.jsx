import { useEffect, useRef, useState } from 'react';
import { useTexts } from '../../i18n/useTexts.js';
import { useAppStore } from '../../store/useAppStore.js';
import CreateScheduleForm from './CreateScheduleForm.jsx';
import DialogFrame from './DialogFrame.jsx';
import ScheduleRow from './ScheduleRow.jsx';
import { errorText } from '../shared/failures.js';
import { buildScheduleInput, defaultRunTime } from './scheduleFormat.js';

function initialForm() {
  return {
    name: '',
    targetType: 'macro',
    targetId: '',
    triggerType: 'once',
    windowTitle: '',
    runTime: defaultRunTime(new Date()),
    hours: '1',
    minutes: '0',
    speed: '1',
    passes: '1',
  };
}

// The planned runs: switch, delete, and the form that creates a new one.
export default function SchedulerDialog({ onClose }) {
  const { t, lang } = useTexts();
  const schedules = useAppStore((state) => state.schedules);
  const macros = useAppStore((state) => state.macros);
  const scripts = useAppStore((state) => state.scripts);
  const [formOpen, setFormOpen] = useState(false);
  const [form, setForm] = useState(initialForm);
  const [message, setMessage] = useState(null);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);

  useEffect(() => {
    useAppStore
      .getState()
      .loadSchedules()
      .catch(() => {});
  }, []);

  const update = (changes) => setForm((current) => ({ ...current, ...changes }));
  const showRefusal = (error) => setMessage(errorText(error));

  const add = async () => {
    if (savingRef.current) return;
    const built = buildScheduleInput(form);
    // Past the name and target checks the message is cleared; a later check may set it.
    setMessage(built.error ? t(built.error) : null);
    if (!built.input) return;
    savingRef.current = true;
    setSaving(true);
    try {
      await useAppStore.getState().createSchedule(built.input);
      setFormOpen(false);
      update({ name: '' });
    } catch (error) {
      showRefusal(error);
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const cancel = () => {
    setFormOpen(false);
    setMessage(null);
  };

  const nameOf = (list, id) => list.find((item) => item.id === id)?.name;

  return (
    <DialogFrame testId="scheduler-dialog" title={t('schedule.title')} onClose={onClose} panelClassName="w-[520px] max-w-full max-h-[80vh]">
      <div data-testid="schedule-list" className="flex min-h-0 flex-1 flex-col gap-1.5 overflow-y-auto px-4 py-3">
        {!formOpen && message && (
          <div data-testid="schedule-message" className="text-xs text-red-400">
            {message}
          </div>
        )}
        {!formOpen && schedules.length === 0 && (
          <div className="py-4 text-center text-sm text-slate-500">{t('schedule.empty')}</div>
        )}
        {schedules.map((schedule) => (
          <ScheduleRow
            key={schedule.id}
            schedule={schedule}
            macroName={nameOf(macros, schedule.target_id)}
            scriptName={nameOf(scripts, schedule.target_id)}
            onToggle={(enabled) =>
              useAppStore.getState().setScheduleEnabled(schedule.id, enabled).catch(showRefusal)
            }
            onDelete={() => useAppStore.getState().deleteSchedule(schedule.id).catch(showRefusal)}
            t={t}
            lang={lang}
          />
        ))}
      </div>
      <div className="shrink-0 border-t border-slate-700">
        {formOpen ? (
          <CreateScheduleForm
            form={form}
            update={update}
            macros={macros}
            scripts={scripts}
            message={message}
            saving={saving}
            onCancel={cancel}
            onAdd={add}
            t={t}
          />
        ) : (
          <div className="px-4 py-3">
            <button
              type="button"
              data-testid="schedule-new"
              onClick={() => setFormOpen(true)}
              className="w-full rounded bg-slate-800 py-1.5 text-sm text-slate-200 hover:bg-slate-700"
            >
              {t('schedule.new_btn')}
            </button>
          </div>
        )}
      </div>
    </DialogFrame>
  );
}
