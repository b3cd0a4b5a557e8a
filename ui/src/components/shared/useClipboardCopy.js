import { useCallback, useEffect, useRef, useState } from 'react';

// A copy action and its "copied" flag: the flag is raised only once the clipboard has
// taken the text and drops after `markMs`; a refused write changes nothing.
/** @returns {[boolean, (text: string) => Promise<void>]} */
export function useClipboardCopy(markMs) {
  const [copied, setCopied] = useState(false);
  const timer = useRef(null);
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
      clearTimeout(timer.current);
    };
  }, []);

  const copy = useCallback(
    async (text) => {
      try {
        await navigator.clipboard.writeText(text);
      } catch (error) {
        console.error('copy failed:', error);
        return;
      }
      if (!live.current) return;
      setCopied(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), markMs);
    },
    [markMs],
  );

  return [copied, copy];
}
