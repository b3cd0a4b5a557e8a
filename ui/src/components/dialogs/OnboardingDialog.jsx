import { useState } from 'react';
import { useTexts } from '../../i18n/useTexts.js';
import FirstRunCard from './FirstRunCard.jsx';
import { ONBOARDING_KEY } from './dialogFlags.js';
import { ONBOARDING_STEPS } from './onboardingSteps.js';

// Three steps forward only; finishing or skipping remembers that it was seen.
export default function OnboardingDialog({ onClose }) {
  const { t } = useTexts();
  const [index, setIndex] = useState(0);
  const step = ONBOARDING_STEPS[index];
  const last = index === ONBOARDING_STEPS.length - 1;

  const finish = () => {
    window.localStorage.setItem(ONBOARDING_KEY, '1');
    onClose();
  };

  return (
    <FirstRunCard testId="onboarding-dialog" label={t(step.titleKey)} widthClass="max-w-sm">
      <div className="mb-4 flex justify-center gap-1.5" data-testid="onboarding-dots">
        {ONBOARDING_STEPS.map((_, dot) => (
          <span
            key={dot}
            data-current={dot === index}
            className={`h-1.5 w-1.5 rounded-full ${dot === index ? 'bg-blue-500' : 'bg-slate-600'}`}
          />
        ))}
      </div>
      <div className="mb-3 text-center text-4xl">{step.icon}</div>
      <h2 className="mb-2 text-center text-base font-semibold">{t(step.titleKey)}</h2>
      <p className="mb-6 text-center text-[13px] leading-relaxed text-slate-300">{t(step.bodyKey)}</p>
      <div className="flex items-center gap-3">
        <button type="button" onClick={finish} className="text-[12px] text-slate-500 hover:text-slate-300">
          {t('onboarding.skip')}
        </button>
        <button
          type="button"
          onClick={last ? finish : () => setIndex(index + 1)}
          className="flex-1 rounded-lg bg-blue-600 py-2 text-[13px] font-semibold text-white hover:bg-blue-500"
        >
          {t(last ? 'onboarding.start' : 'onboarding.next')}
        </button>
      </div>
    </FirstRunCard>
  );
}
