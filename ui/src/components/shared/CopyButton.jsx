import { useTexts } from '../../i18n/useTexts.js';
import { useClipboardCopy } from './useClipboardCopy.js';
import CopyIcon from './CopyIcon.jsx';

const COPIED_MARK_MS = 1500;

// Copies `text`; shown only while the pointer is over its block (the block is the `group`).
export default function CopyButton({ text }) {
  const { t } = useTexts();
  const [copied, copy] = useClipboardCopy(COPIED_MARK_MS);
  return (
    <button
      type="button"
      title={t('common.copy')}
      onClick={() => copy(text)}
      className="invisible absolute right-1 top-1 rounded bg-slate-700 px-1.5 text-[11px] text-slate-200 hover:bg-slate-600 group-hover:visible"
    >
      {copied ? '✓' : <CopyIcon />}
    </button>
  );
}
