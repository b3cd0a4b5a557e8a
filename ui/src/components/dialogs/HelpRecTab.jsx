import HelpSection from './HelpSection.jsx';
import HelpStep from './HelpStep.jsx';
import { FRAMED } from './helpTabs.js';
import { withKeyCap } from './withKeyCap.js';
import CopyIcon from '../shared/CopyIcon.jsx';

/** @type {[import('react').ReactNode, string][]} */
const MANAGE_LINES = [
  ['✏️', 'help.rec.manage_rename'],
  ['🗑', 'help.rec.manage_delete'],
  [<CopyIcon key="copy" />, 'help.rec.manage_duplicate'],
  ['⠿', 'help.rec.manage_sort'],
  ['→', 'help.rec.manage_convert'],
];

const Steps = ({ texts }) => (
  <div className="flex flex-col gap-2">
    {texts.map((text, index) => (
      <HelpStep key={index} number={index + 1} text={text} />
    ))}
  </div>
);

export default function HelpRecTab({ t, recordKey, playKey }) {
  return (
    <>
      <HelpSection
        title={t('help.rec.record_title')}
        content={
          <Steps
            texts={[
              withKeyCap(t('help.rec.record_step1'), recordKey),
              t('help.rec.record_step2'),
              withKeyCap(t('help.rec.record_step3'), recordKey),
            ]}
          />
        }
      />
      <HelpSection
        title={t('help.rec.play_title')}
        content={
          <Steps
            texts={[
              t('help.rec.play_step1'),
              withKeyCap(t('help.rec.play_step2'), playKey),
              withKeyCap(t('help.rec.play_step3'), playKey),
            ]}
          />
        }
      />
      <HelpSection
        title={t('help.rec.options_title')}
        content={
          <div className={`${FRAMED} flex flex-col gap-1.5 p-3`}>
            <div className="flex justify-between gap-4">
              <span>{t('help.rec.speed_label')}</span>
              <span className="text-slate-400">{t('help.rec.speed_range')}</span>
            </div>
            <div className="flex justify-between gap-4">
              <span>{t('help.rec.loop_label')}</span>
              <span className="text-slate-400">{t('help.rec.loop_range')}</span>
            </div>
          </div>
        }
      />
      <HelpSection
        title={t('help.rec.manage_title')}
        content={
          <ul className="flex flex-col gap-1.5">
            {MANAGE_LINES.map(([icon, key]) => (
              <li key={key} className="flex gap-2">
                <span className="w-5 shrink-0 text-center">{icon}</span>
                <span>{t(key)}</span>
              </li>
            ))}
          </ul>
        }
      />
    </>
  );
}
