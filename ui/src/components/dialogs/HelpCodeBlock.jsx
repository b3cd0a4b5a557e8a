import CopyButton from '../shared/CopyButton.jsx';

// A preformatted sample. It copies `copyText` when given, else its content when that is
// plain text; with nothing to copy it has no button.
/** @param {{ content: import('react').ReactNode, copyText?: string }} props */
export default function HelpCodeBlock({ content, copyText }) {
  const text = copyText ?? (typeof content === 'string' ? content : null);
  return (
    <div data-testid="help-code-block" className="group relative">
      <pre className="overflow-x-auto whitespace-pre rounded border border-slate-700 bg-slate-950 px-3 py-2 font-mono text-[11px] leading-relaxed text-slate-200">
        {content}
      </pre>
      {text !== null && <CopyButton text={text} />}
    </div>
  );
}
