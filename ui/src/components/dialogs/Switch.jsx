// An on/off switch: blue with the knob right when on.
/** @param {{ on: boolean, onClick: () => void, title?: string, testId?: string }} props */
export default function Switch({ on, onClick, title, testId }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      title={title}
      data-testid={testId}
      onClick={onClick}
      className={`relative h-5 w-9 shrink-0 rounded-full transition-colors ${on ? 'bg-blue-600' : 'bg-slate-600'}`}
    >
      <span
        className={`absolute top-0.5 h-4 w-4 rounded-full bg-white transition-all ${on ? 'left-[18px]' : 'left-0.5'}`}
      />
    </button>
  );
}
