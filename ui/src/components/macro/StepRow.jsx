import { memo } from 'react';
import { useTexts } from '../../i18n/useTexts.js';
import { keyLabel } from './keyTable.js';
import { stepDisplay } from './stepDisplay.js';
import ButtonField from './ButtonField.jsx';
import { editFieldText, editedStep, withField, withFieldText } from './stepEdit.js';
import { firstFieldRefusal } from './numberField.js';
import Button from '../shared/Button.jsx';

const FIELD = 'w-16 rounded border border-slate-600 bg-slate-800 px-1 py-0.5 text-xs text-slate-100';
const HOVER_BUTTON = 'rounded px-1 text-xs hover:bg-slate-600';

// One step of the macro: a compact line, or its edit form in place. The edit itself is
// held by the step list (`edit`, `onEditStart`, `onEditChange`, `onEditEnd`), so that it
// outlives the row being scrolled out of view and ends when the steps change.
function StepRow({ index, event, isActive, onUpdate, onDelete, onMoveUp, onMoveDown, edit, onEditStart, onEditChange, onEditEnd }) {
  const { t } = useTexts();
  if (edit) {
    return <StepEditForm edit={edit} t={t} onChange={onEditChange} onSave={() => {
      if (editRefusal(edit, t)) return;
      onUpdate?.(editedStep(edit));
      onEditEnd();
    }} onCancel={onEditEnd} />;
  }
  const display = stepDisplay(event, t);
  const hasHandler = Boolean(onUpdate || onDelete || onMoveUp || onMoveDown);
  return (
    <div
      data-testid="step-row"
      data-index={index}
      data-active={isActive ? 'true' : undefined}
      className={`group flex h-7 items-center gap-2 px-2 text-xs ${isActive ? 'bg-green-700 text-white' : 'text-slate-300 hover:bg-slate-800'}`}
    >
      <span className="w-10 shrink-0 text-right tabular-nums text-slate-500">{index + 1}</span>
      <span className={`h-2 w-2 shrink-0 rounded-full ${display.dot}`} />
      <span className="shrink-0">{display.icon}</span>
      <span className="min-w-0 flex-1 truncate">
        {display.label}
        {display.detail && <span className="ml-1 text-[11px] text-slate-400">{display.detail}</span>}
      </span>
      <span className="shrink-0 tabular-nums text-slate-400">{event.delay}ms</span>
      {hasHandler && (
        <span className="hidden shrink-0 items-center gap-0.5 group-hover:flex">
          {onMoveUp && (
            <button type="button" title={t('step.move_up')} onClick={onMoveUp} className={HOVER_BUTTON}>
              ▲
            </button>
          )}
          {onMoveDown && (
            <button type="button" title={t('step.move_down')} onClick={onMoveDown} className={HOVER_BUTTON}>
              ▼
            </button>
          )}
          {onUpdate && (
            <button type="button" title={t('step.edit')} onClick={() => onEditStart(event)} className={HOVER_BUTTON}>
              ✏️
            </button>
          )}
          {onDelete && (
            <button type="button" title={t('common.delete')} onClick={onDelete} className={`${HOVER_BUTTON} text-red-400`}>
              🗑
            </button>
          )}
        </span>
      )}
    </div>
  );
}

// The number fields of a step's edit form: name, label and bounds.
function editFields(step, t) {
  const fields = [['delay', t('step.delay_label'), { min: 0 }]];
  // A code beyond the key table is the command's to judge.
  if (step.type === 'key_down' || step.type === 'key_up') fields.push(['vk', t('step.vk_label'), {}]);
  if (step.type === 'mouse_move') fields.push(['x', 'X', {}], ['y', 'Y', {}]);
  if (step.type === 'scroll') fields.push(['delta_x', 'ΔX', {}], ['delta_y', 'ΔY', {}]);
  return fields;
}

function editRefusal(edit, t) {
  return firstFieldRefusal(editFields(edit.step, t).map(([name, label, bounds]) => [editFieldText(edit, name), label, bounds]));
}

function StepEditForm({ edit, t, onChange, onSave, onCancel }) {
  const { step } = edit;
  const refusal = editRefusal(edit, t);
  const numberField = (name, label, bounds = {}) => (
    <>
      <span>{label}</span>
      <input
        type="number"
        aria-label={label}
        min={bounds.min}
        max={bounds.max}
        value={editFieldText(edit, name)}
        onChange={(change) => onChange(withFieldText(edit, name, change.target.value))}
        className={FIELD}
      />
    </>
  );
  const isKey = step.type === 'key_down' || step.type === 'key_up';
  return (
    <div data-testid="step-edit" className="flex h-11 items-center gap-2 bg-slate-800 px-2 text-xs text-slate-300">
      {numberField('delay', t('step.delay_label'), { min: 0 })}
      {isKey && (
        <>
          {numberField('vk', t('step.vk_label'), { min: 0, max: 255 })}
          <span data-testid="vk-label">({keyLabel(editedStep(edit).vk)})</span>
        </>
      )}
      {step.type === 'mouse_move' && (
        <>
          {numberField('x', 'X')}
          {numberField('y', 'Y')}
        </>
      )}
      {(step.type === 'mouse_down' || step.type === 'mouse_up') && (
        <ButtonField value={step.button} onChange={(button) => onChange(withField(edit, 'button', button))} />
      )}
      {step.type === 'scroll' && (
        <>
          {numberField('delta_x', 'ΔX')}
          {numberField('delta_y', 'ΔY')}
        </>
      )}
      <Button size="row" tone="primary" onClick={onSave}>
        {t('common.save')}
      </Button>
      <Button size="row" onClick={onCancel}>
        {t('common.cancel')}
      </Button>
      {refusal && (
        <span role="alert" className="min-w-0 truncate text-red-400" title={t(refusal.key, refusal.values)}>
          {t(refusal.key, refusal.values)}
        </span>
      )}
    </div>
  );
}

export default memo(StepRow);
