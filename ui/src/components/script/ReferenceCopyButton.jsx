import { useEffect, useRef, useState } from 'react';
import { useTexts } from '../../i18n/useTexts.js';
import CopyIcon from '../shared/CopyIcon.jsx';

const COPIED_MARK_MS = 1500;

// Shown only while the pointer is over its sample block (the block is the `group`).
export default function ReferenceCopyButton({ text }) {
  const { t } = useTexts();
  const [copied, setCopied] = useState(false);
  const timer = useRef(null);

  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
      setCopied(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), COPIED_MARK_MS);
    } catch (error) {
      console.error('copy failed:', error);
    }
  };

  return (
    <button
      type="button"
      title={t('common.copy')}
      onClick={copy}
      className="absolute right-1 top-1 invisible rounded bg-slate-700 px-1 text-[11px] text-slate-200 group-hover:visible"
    >
      {copied ? '✓' : <CopyIcon />}
    </button>
  );
}
