import HelpSection from './HelpSection.jsx';
import HelpStep from './HelpStep.jsx';
import { FRAMED } from './helpTabs.js';

const TRIGGER_CARDS = [
  ['help.scheduler.once_label', 'help.scheduler.once_detail'],
  ['help.scheduler.interval_label', 'help.scheduler.interval_detail'],
];

export default function HelpSchedulerTab({ t }) {
  return (
    <>
      <HelpSection title={t('help.scheduler.title')} content={<p>{t('help.scheduler.body')}</p>} />
      <HelpSection
        title={t('help.scheduler.steps_title')}
        content={
          <div className="flex flex-col gap-2">
            {['help.scheduler.step1', 'help.scheduler.step2', 'help.scheduler.step3'].map((key, index) => (
              <HelpStep key={key} number={index + 1} text={t(key)} />
            ))}
          </div>
        }
      />
      <HelpSection
        title={t('help.scheduler.types_title')}
        content={
          <div className="flex flex-col gap-2">
            {TRIGGER_CARDS.map(([label, detail]) => (
              <div key={label} className={`${FRAMED} p-3`}>
                <div className="text-[13px] font-semibold text-slate-100">{t(label)}</div>
                <p className="text-[12px] text-slate-400">{t(detail)}</p>
              </div>
            ))}
          </div>
        }
      />
      <HelpSection
        title={t('help.scheduler.notes_title')}
        content={
          <div className="flex flex-col gap-1 text-[12px] text-slate-400">
            <div>{'· ' + t('help.scheduler.note1')}</div>
            <div>{'· ' + t('help.scheduler.note2')}</div>
          </div>
        }
      />
    </>
  );
}
