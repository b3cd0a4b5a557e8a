// The parser's errors of the current text, one line each.
export default function ScriptErrorList({ errors, lineLabel }) {
  if (errors.length === 0) return null;
  return (
    <ul data-testid="script-errors" className="mt-1 max-h-24 overflow-y-auto font-mono text-xs text-red-400">
      {errors.map((error, index) => (
        <li key={index} className="whitespace-pre-wrap break-all">
          {`${lineLabel(error.line)} ${error.message}`}
        </li>
      ))}
    </ul>
  );
}
