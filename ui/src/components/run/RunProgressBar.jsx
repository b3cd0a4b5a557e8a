import { progressPercent } from './runOptions.js';

const FILL = { green: 'bg-green-500', purple: 'bg-purple-500' };

// A thin bar over the free width, then "n / total" in digits of equal width. The fill
// follows each step at once: a fast run moves it every frame, and an easing there would
// always show a step some way behind the one being run.
export default function RunProgressBar({ current, total, color = 'green' }) {
  const percent = progressPercent(current, total);
  return (
    <div data-testid="run-progress" className="flex min-w-0 flex-1 items-center gap-2">
      <div className="h-1.5 min-w-0 flex-1 overflow-hidden rounded bg-slate-700">
        <div
          data-testid="run-progress-fill"
          className={`h-full ${FILL[color] ?? FILL.green}`}
          style={{ width: `${percent}%` }}
        />
      </div>
      <span className="shrink-0 text-xs tabular-nums text-slate-300">
        {current + 1} / {total}
      </span>
    </div>
  );
}
