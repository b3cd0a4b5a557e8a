// The row that tells the user the MCP server could not take its port; the text is the
// native side's, shown as it came.
export default function McpPortBanner({ message, onDismiss }) {
  return (
    <div role="alert" className="flex shrink-0 items-center gap-2 bg-yellow-900/80 px-3 py-1 text-xs text-yellow-200">
      <span className="flex-1">{'⚠️ '}{message}</span>
      <button type="button" className="px-1 text-yellow-200 hover:text-white" onClick={onDismiss}>
        ✕
      </button>
    </div>
  );
}
