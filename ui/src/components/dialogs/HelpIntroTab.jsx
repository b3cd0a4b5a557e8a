import HelpSection from './HelpSection.jsx';
import KeyCap from './KeyCap.jsx';
import { FRAMED } from './helpTabs.js';

function KindCard({ tag, tagClass, name, description }) {
  return (
    <div className={`${FRAMED} flex-1 p-3`}>
      <div className="mb-1 flex items-center gap-2">
        <span className={`rounded px-1.5 text-[10px] font-bold text-white ${tagClass}`}>{tag}</span>
        <span className="text-[13px] font-semibold text-slate-100">{name}</span>
      </div>
      <p className="text-[12px] text-slate-400">{description}</p>
    </div>
  );
}

export default function HelpIntroTab({ t, recordKey, playKey }) {
  return (
    <>
      <HelpSection title={t('help.intro.overview_title')} content={<p>{t('help.intro.overview_body')}</p>} />
      <HelpSection
        title={t('help.intro.hotkey_title')}
        content={
          <>
            <div data-testid="help-hotkeys" className={`${FRAMED} flex flex-col gap-1.5 p-3`}>
              <div className="flex items-center justify-between">
                <span>{t('help.intro.rec_label')}</span>
                <KeyCap name={recordKey} />
              </div>
              <div className="flex items-center justify-between">
                <span>{t('help.intro.play_label')}</span>
                <KeyCap name={playKey} />
              </div>
            </div>
            <p className="mt-1 text-[11px] text-slate-500">{t('help.intro.hotkey_hint')}</p>
          </>
        }
      />
      <HelpSection
        title={t('help.intro.diff_title')}
        content={
          <div className="flex gap-2">
            <KindCard
              tag="REC"
              tagClass="bg-blue-600"
              name={t('help.intro.rec_name')}
              description={t('help.intro.rec_desc')}
            />
            <KindCard
              tag="SCR"
              tagClass="bg-purple-600"
              name={t('help.intro.scr_name')}
              description={t('help.intro.scr_desc')}
            />
          </div>
        }
      />
    </>
  );
}
