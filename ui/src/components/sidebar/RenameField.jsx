import { useRef } from 'react';

// The in-place rename field. Leaving it commits; Enter leaves it; Escape ends rename
// mode without saving (and without the commit its own blur would otherwise make). A
// refused name keeps the field, with the refusal just below it.
export default function RenameField({ value, error = null, onChange, onCommit, onCancel }) {
  const cancelled = useRef(false);
  return (
    <span className="relative flex min-w-0 flex-1">
      <input
        autoFocus
        type="text"
        value={value}
        data-testid="rename-field"
        onChange={(event) => onChange(event.target.value)}
        onClick={(event) => event.stopPropagation()}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            event.currentTarget.blur();
          } else if (event.key === 'Escape') {
            event.preventDefault();
            cancelled.current = true;
            onCancel();
          }
        }}
        onBlur={(event) => {
          if (!cancelled.current) onCommit(event.target.value);
        }}
        className={`min-w-0 flex-1 border-b bg-transparent text-sm text-slate-100 outline-none ${error ? 'border-red-400' : 'border-white'}`}
      />
      {error !== null && (
        <span
          role="alert"
          data-testid="rename-error"
          className="absolute left-0 right-0 top-full z-30 mt-0.5 whitespace-normal break-words rounded bg-slate-900 px-1 py-0.5 text-[11px] text-red-300 shadow"
        >
          {error}
        </span>
      )}
    </span>
  );
}
