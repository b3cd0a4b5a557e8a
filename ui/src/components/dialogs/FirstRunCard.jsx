// The centred card of the first-run dialogs over the dimmed page; a click beside it does
// nothing and no key closes it.
export default function FirstRunCard({ testId, label, widthClass, children }) {
  return (
    <div className="fixed inset-0 flex items-center justify-center bg-black/60 p-4">
      <div
        role="dialog"
        aria-label={label}
        data-testid={testId}
        className={`flex w-full flex-col rounded-xl border border-slate-700 bg-slate-900 p-6 text-slate-100 shadow-xl ${widthClass}`}
      >
        {children}
      </div>
    </div>
  );
}
