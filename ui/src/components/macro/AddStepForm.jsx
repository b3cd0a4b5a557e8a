import { useLayoutEffect, useRef, useState } from 'react';
import { useTexts } from '../../i18n/useTexts.js';
import ButtonField, { STEP_FIELD as FIELD, STEP_FIELD_ERROR as FIELD_ERROR } from './ButtonField.jsx';
import { INITIAL_FORM, STEP_KINDS, stepFromForm } from './addStep.js';
import { usePickCountdown } from '../shared/usePickCountdown.js';
import PickCoordinateButton from '../shared/PickCoordinateButton.jsx';
import { firstFieldRefusal } from './numberField.js';
import Button from '../shared/Button.jsx';

// The framed form that builds one new step at an insertion point.
// `onHeight` hears the height it takes, margins included, each time that changes.
export default function AddStepForm({ onConfirm, onCancel, onHeight }) {
  const { t } = useTexts();
  const [form, setForm] = useState(INITIAL_FORM);
  const [unknownKey, setUnknownKey] = useState(false);
  const change = (fields) => setForm((current) => ({ ...current, ...fields }));
  const pick = usePickCountdown((position) => change({ x: String(position.x), y: String(position.y) }));
  const frame = useRef(null);
  useLayoutEffect(() => {
    const element = frame.current;
    if (!onHeight || !element || typeof ResizeObserver === 'undefined') return undefined;
    const report = () => {
      const margins = parseFloat(getComputedStyle(element).marginTop) + parseFloat(getComputedStyle(element).marginBottom);
      onHeight(Math.ceil(element.getBoundingClientRect().height + margins));
    };
    report();
    const observer = new ResizeObserver(report);
    observer.observe(element);
    return () => observer.disconnect();
  }, [onHeight]);

  const shownFields = [[form.delay, t('event.delay'), { min: 0 }]];
  if (form.kind === 'mouse_move') shownFields.push([form.x, 'X', {}], [form.y, 'Y', {}]);
  const refusal = firstFieldRefusal(shownFields);
  const add = () => {
    if (refusal) return;
    const step = stepFromForm(form);
    if (step === null) setUnknownKey(true);
    else onConfirm(step);
  };
  const numberInput = (name, label) => (
    <input
      type="number"
      aria-label={label}
      value={form[name]}
      onChange={(event) => change({ [name]: event.target.value })}
      className={`${FIELD} w-16`}
    />
  );

  return (
    <div ref={frame} data-testid="add-step-form" className="mx-2 my-1 flex flex-col gap-2 rounded border border-blue-500/60 bg-slate-800/60 p-2 text-xs text-slate-300">
      <div className="flex flex-wrap items-center gap-2">
        <select
          aria-label="kind"
          value={form.kind}
          onChange={(event) => {
            setUnknownKey(false);
            change({ kind: event.target.value });
          }}
          className={FIELD}
        >
          {STEP_KINDS.map((kind) => (
            <option key={kind} value={kind}>
              {t(`event.type.${kind}`)}
            </option>
          ))}
        </select>
        <span>{t('event.delay')}</span>
        <input
          type="number"
          min={0}
          aria-label={t('event.delay')}
          value={form.delay}
          onChange={(event) => change({ delay: event.target.value })}
          className={`${FIELD} w-20`}
        />
        <span>ms</span>
        {(form.kind === 'key_down' || form.kind === 'key_up') && (
          <>
            <span>{t('event.key')}</span>
            <input
              aria-label={t('event.key')}
              placeholder="A"
              value={form.key}
              onChange={(event) => {
                setUnknownKey(false);
                change({ key: event.target.value.toUpperCase() });
              }}
              className={`${unknownKey ? FIELD_ERROR : FIELD} w-24 font-mono`}
            />
            {unknownKey && <span className="text-red-400">{t('event.unknown_key')}</span>}
          </>
        )}
        {form.kind === 'mouse_move' && (
          <>
            <span>X</span>
            {numberInput('x', 'X')}
            <span>Y</span>
            {numberInput('y', 'Y')}
            <PickCoordinateButton pick={pick} place="step" />
          </>
        )}
        {(form.kind === 'mouse_down' || form.kind === 'mouse_up') && (
          <ButtonField value={form.button} onChange={(button) => change({ button })} />
        )}
      </div>
      {refusal && (
        <span role="alert" className="text-red-400">
          {t(refusal.key, refusal.values)}
        </span>
      )}
      <div className="flex gap-2">
        <Button size="form" tone="primary" onClick={add}>
          {t('common.add')}
        </Button>
        <Button size="form" onClick={onCancel}>
          {t('common.cancel')}
        </Button>
      </div>
    </div>
  );
}
