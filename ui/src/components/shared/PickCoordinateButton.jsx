import { useTexts } from '../../i18n/useTexts.js';

// Where the control stands decides how its countdown looks: a quiet badge among a step's
// fields, a strong mark in the editor's toolbar.
const COUNTDOWN_LOOKS = {
  step: { testId: 'pick-badge', className: 'whitespace-nowrap rounded bg-yellow-500/20 px-2 py-0.5 text-yellow-300' },
  toolbar: { testId: 'pick-countdown', className: 'rounded bg-orange-600 px-2 py-0.5 tabular-nums text-white' },
};

// The coordinate pick: a button that starts the countdown of `pick` (usePickCountdown),
// and the seconds left in its place while the countdown runs.
export default function PickCoordinateButton({ pick, place, disabled = false }) {
  const { t } = useTexts();
  if (pick.count !== null) {
    const look = COUNTDOWN_LOOKS[place];
    return (
      <span data-testid={look.testId} className={look.className}>
        {t('editor.picking', { n: pick.count })}
      </span>
    );
  }
  return (
    <button
      type="button"
      title={t('editor.pick_coord_tooltip')}
      disabled={disabled}
      onClick={pick.start}
      className="rounded bg-slate-700 px-2 py-0.5 hover:bg-slate-600 disabled:opacity-40"
    >
      {t('editor.pick_coord')}
    </button>
  );
}
