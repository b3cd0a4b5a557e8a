import { useEffect, useMemo, useRef } from 'react';
import { findRunLine, splitScriptLines } from './runLine.js';

// The script text, read-only, with the top-level statement being executed marked.
export default function ScriptRunView({ content, progress }) {
  const lines = useMemo(() => splitScriptLines(content), [content]);
  const step = progress?.step ?? -1;
  const marked = useMemo(() => findRunLine(lines, step), [lines, step]);
  const markedRef = useRef(null);

  useEffect(() => {
    markedRef.current?.scrollIntoView?.({ block: 'nearest', behavior: 'smooth' });
  }, [marked]);

  return (
    <div
      data-testid="script-run-view"
      className="min-h-0 flex-1 overflow-auto rounded border border-purple-500 bg-slate-950 p-2 font-mono text-[13px]"
    >
      {lines.map((line, index) => {
        const isMarked = index === marked;
        return (
          <pre
            key={index}
            ref={isMarked ? markedRef : null}
            data-marked={isMarked ? 'true' : undefined}
            className={`whitespace-pre px-1 ${isMarked ? 'bg-purple-500/50 text-purple-100' : 'text-slate-300'}`}
          >
            {line === '' ? ' ' : line}
          </pre>
        );
      })}
    </div>
  );
}
