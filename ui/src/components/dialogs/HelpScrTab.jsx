import HelpScrCatalogue from './HelpScrCatalogue.jsx';
import HelpSection from './HelpSection.jsx';
import { withKeyCap } from './withKeyCap.js';

export default function HelpScrTab({ t, playKey }) {
  return (
    <>
      <HelpSection title={t('help.scr.write_title')} content={<p>{t('help.scr.write_body')}</p>} />
      <HelpSection title={t('help.scr.coord_title')} content={<p>{t('help.scr.coord_body')}</p>} />
      <HelpSection title={t('ref.title')} content={<HelpScrCatalogue t={t} />} />
      <HelpSection title={t('help.scr.run_title')} content={<p>{withKeyCap(t('help.scr.run_body'), playKey)}</p>} />
    </>
  );
}
