import { useRef } from 'react';

// The in-place rename field. Leaving it commits; Enter leaves it; Escape ends rename
// mode without saving (and without the commit its own blur would otherwise make).
export default function RenameField({ value, onChange, onCommit, onCancel }) {
  const cancelled = useRef(false);
  return (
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
      className="min-w-0 flex-1 border-b border-white bg-transparent text-sm text-slate-100 outline-none"
    />
  );
}
