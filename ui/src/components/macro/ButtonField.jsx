import { useTexts } from '../../i18n/useTexts.js';
import { BUTTON_CHOICES } from './stepDisplay.js';

// The border colour is given once, by state: two colour classes on one element leave the
// winner to the style sheet's order, not to the state.
const FIELD_SHAPE = 'appearance-none rounded border bg-slate-800 px-1 py-0.5 text-xs text-slate-100';
export const STEP_FIELD = `${FIELD_SHAPE} border-slate-600`;
export const STEP_FIELD_ERROR = `${FIELD_SHAPE} border-red-500`;

// The caption and selector of a step's pointer button.
export default function ButtonField({ value, onChange }) {
  const { t } = useTexts();
  return (
    <>
      <span>{t('event.button')}</span>
      <select aria-label={t('event.button')} value={value} onChange={(event) => onChange(event.target.value)} className={STEP_FIELD}>
        {BUTTON_CHOICES.map((button) => (
          <option key={button} value={button}>
            {t(`event.${button}`)}
          </option>
        ))}
      </select>
    </>
  );
}
