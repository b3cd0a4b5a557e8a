// The page's text buttons. The tone says what a button is for: `primary` the action its
// form or dialog exists for, `secondary` the others (cancel, close, redo). The size fits
// where it stands: among a step's fields (`row`, `form`), in a small form (`small`), in a
// full-screen step (`medium`) or at a dialog's foot (`dialog`).
const TONES = {
  primary: 'bg-blue-600 font-medium text-white hover:bg-blue-500',
  secondary: 'bg-slate-700 text-slate-100 hover:bg-slate-600',
};
const SIZES = {
  row: 'px-2 py-0.5',
  form: 'px-3 py-0.5',
  small: 'px-3 py-1 text-xs',
  medium: 'px-3 py-1 text-sm',
  dialog: 'px-3 py-1.5 text-[13px]',
};

/**
 * @param {{ tone?: 'primary' | 'secondary', size: keyof typeof SIZES, onClick: () => void,
 *   disabled?: boolean, testId?: string, children: import('react').ReactNode }} props
 */
export default function Button({ tone = 'secondary', size, onClick, disabled = false, testId, children }) {
  return (
    <button
      type="button"
      data-testid={testId}
      disabled={disabled}
      onClick={onClick}
      className={`rounded ${SIZES[size]} ${TONES[tone]} disabled:opacity-50`}
    >
      {children}
    </button>
  );
}
