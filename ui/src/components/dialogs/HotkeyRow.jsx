const CAPTURE_COLOURS = {
  record: 'border-red-500 bg-red-900/50 text-red-200',
  play: 'border-green-500 bg-green-900/50 text-green-200',
  pause: 'border-yellow-500 bg-yellow-900/50 text-yellow-200',
};

// One hot-key slot: its label and the button that shows its key or starts its capture.
// `suspended`: the native side holds the hot keys back for this capture.
export default function HotkeyRow({ slot, label, keyName, capturing, suspended, pressKeyText, onStart }) {
  return (
    <div className="flex items-center justify-between gap-3">
      <span className="text-sm text-slate-300">{label}</span>
      <button
        type="button"
        data-testid={`hotkey-${slot}`}
        data-hotkey-slot={slot}
        data-suspended={capturing && suspended ? 'true' : undefined}
        onClick={() => onStart(slot)}
        className={`w-32 rounded border px-2 py-1 text-center font-mono text-sm ${
          capturing
            ? `animate-pulse ${CAPTURE_COLOURS[slot]}`
            : 'border-slate-600 bg-slate-800 text-slate-100 hover:border-slate-400'
        }`}
      >
        {capturing ? pressKeyText : keyName}
      </button>
    </div>
  );
}
