// The name prompt of a stopped recording and of a new script: a hint, a field that takes
// the focus, the error line and two buttons. Enter confirms; Escape dismisses.
/**
 * @param {{ testId: string, hint: string, placeholder: string, value: string, error: string | null,
 *   onChange: (text: string) => void, onConfirm: () => void, onDismiss: () => void,
 *   confirmLabel: string, dismissLabel: string, dismissIsDanger?: boolean }} props
 */
export default function NamePrompt({
  testId,
  hint,
  placeholder,
  value,
  error,
  onChange,
  onConfirm,
  onDismiss,
  confirmLabel,
  dismissLabel,
  dismissIsDanger,
}) {
  const onKeyDown = (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      onConfirm();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      onDismiss();
    }
  };
  return (
    <div className="flex flex-col gap-1.5" data-testid={testId}>
      <div className="text-xs text-slate-400">{hint}</div>
      <input
        autoFocus
        type="text"
        value={value}
        placeholder={placeholder}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={onKeyDown}
        className={`w-full rounded border bg-slate-900 px-2 py-1 text-sm text-slate-100 outline-none ${
          error ? 'border-red-500' : 'border-slate-600 focus:border-slate-400'
        }`}
      />
      {error && <div className="text-xs text-red-400">{error}</div>}
      <div className="flex gap-1.5">
        <button
          type="button"
          onClick={onConfirm}
          className="flex-1 rounded bg-blue-600 py-1 text-xs font-medium text-white hover:bg-blue-500"
        >
          {confirmLabel}
        </button>
        <button
          type="button"
          onClick={onDismiss}
          className={`flex-1 rounded py-1 text-xs font-medium ${
            dismissIsDanger
              ? 'bg-red-900/60 text-red-300 hover:bg-red-800'
              : 'bg-slate-700 text-slate-200 hover:bg-slate-600'
          }`}
        >
          {dismissLabel}
        </button>
      </div>
    </div>
  );
}
