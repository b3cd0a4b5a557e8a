import { useEffect, useRef, useState } from 'react';
import { customValueFromText, customValueLabel } from './runOptions.js';

const CUSTOM = '…';
const CUSTOM_ENTRY = '__custom__';
const EXTRA_ENTRY = '__current__';

// A caption and a drop-down of fixed choices, with "…" for a value typed by hand.
// `kind` is "speed" or "passes": it sets the extra entry's label and the field's step.
export default function OptionPicker({ label, value, onChange, options, disabled = false, kind = 'speed' }) {
  const [custom, setCustom] = useState(false);
  const [text, setText] = useState(String(value));
  const field = useRef(null);

  useEffect(() => setText(String(value)), [value]);
  // The field opens holding the current value, selected: what is typed replaces it, so a
  // typed "-2" is not read as "1-2", which is no number and would quietly keep 1.
  useEffect(() => {
    if (!custom) return;
    field.current?.focus();
    field.current?.select();
  }, [custom]);

  const known = options.some((option) => option.value === value);
  const commit = () => {
    if (!custom) return;
    setCustom(false);
    onChange(customValueFromText(text, value));
  };
  const onSelect = (event) => {
    const chosen = event.target.value;
    if (chosen === CUSTOM_ENTRY) setCustom(true);
    else onChange(chosen === EXTRA_ENTRY ? value : Number(chosen));
  };

  return (
    <label className="flex min-w-0 items-center gap-1 whitespace-nowrap text-xs text-slate-400">
      {/* The caption gives way first when the bar is narrow; the choice stays whole. */}
      <span title={label} className="run-caption min-w-0 truncate">
        {label}
      </span>
      {custom ? (
        <input
          ref={field}
          type="number"
          aria-label={label}
          min={0}
          step={kind === 'speed' ? 0.1 : 1}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onBlur={commit}
          onKeyDown={(event) => {
            // The keys typed here are the field's: none reaches the page's other handlers.
            event.stopPropagation();
            if (event.key === 'Enter') {
              event.preventDefault();
              commit();
            } else if (event.key === 'Escape') {
              setText(String(value));
              setCustom(false);
            }
          }}
          className="w-16 shrink-0 rounded border border-slate-600 bg-slate-800 px-1 py-0.5 text-slate-100"
        />
      ) : (
        <select
          aria-label={label}
          title={label}
          disabled={disabled}
          // A value typed by hand shows as its own entry, not as "…": choosing "…" again must
          // change the selection, or the drop-down fires no change and the field stays shut.
          value={known ? String(value) : EXTRA_ENTRY}
          onChange={onSelect}
          className="shrink-0 appearance-none rounded border border-slate-600 bg-slate-800 px-2 py-0.5 text-slate-100"
        >
          {options.map((option) => (
            <option key={option.value} value={String(option.value)}>
              {option.label}
            </option>
          ))}
          {!known && <option value={EXTRA_ENTRY}>{customValueLabel(kind, value)}</option>}
          <option value={CUSTOM_ENTRY}>{CUSTOM}</option>
        </select>
      )}
    </label>
  );
}
