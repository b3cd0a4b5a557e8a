// A labelled slider with its value shown on the right and a hint below.
export default function SliderSetting({ testId, label, valueText, min, max, step, value, onChange, hint }) {
  return (
    <div className="flex flex-col gap-1 border-t border-slate-800 pt-3">
      <div className="flex items-center justify-between text-sm">
        <span className="text-slate-300">{label}</span>
        <span data-testid={`${testId}-value`} className="font-mono text-slate-100">
          {valueText}
        </span>
      </div>
      <input
        data-testid={testId}
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(event) => onChange(Number(event.target.value))}
        className="w-full accent-blue-500"
      />
      <div className="text-xs text-slate-500">{hint}</div>
    </div>
  );
}
