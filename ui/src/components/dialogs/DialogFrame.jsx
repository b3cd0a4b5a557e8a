import { useRef } from 'react';

// The frame the ordinary dialogs share: a dimmed full-window backdrop that closes the
// dialog when it is clicked itself (unless `closeOnBackdrop` is false), a centred panel
// and a title bar with "✕".
export default function DialogFrame({ testId, title, onClose, panelClassName, closeOnBackdrop = true, children }) {
  // A drag from inside the panel (a slider overshot, text selected) that ends on the
  // backdrop also clicks the backdrop: only a press that began there closes the dialog.
  const pressedOnBackdrop = useRef(false);
  const onBackdropPress = (event) => {
    pressedOnBackdrop.current = event.target === event.currentTarget;
  };
  const onBackdropClick = (event) => {
    const began = pressedOnBackdrop.current;
    pressedOnBackdrop.current = false;
    if (closeOnBackdrop && began && event.target === event.currentTarget) onClose();
  };
  return (
    <div
      data-testid={testId}
      onMouseDown={onBackdropPress}
      onClick={onBackdropClick}
      className="fixed inset-0 flex items-center justify-center bg-black/60"
    >
      <div
        role="dialog"
        aria-label={title}
        className={`flex flex-col overflow-hidden rounded-lg border border-slate-700 bg-slate-900 text-slate-100 shadow-xl ${panelClassName}`}
      >
        <div className="flex shrink-0 items-center justify-between border-b border-slate-700 px-4 py-2">
          <h2 className="text-sm font-semibold">{title}</h2>
          <button
            type="button"
            aria-label="✕"
            onClick={onClose}
            className="rounded px-1.5 text-slate-400 hover:bg-slate-800 hover:text-slate-100"
          >
            ✕
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
