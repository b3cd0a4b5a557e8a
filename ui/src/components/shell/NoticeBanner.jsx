// A row across the top of the window that tells the user something about this session
// (the MCP server could not take its port; there is no X display), until its ✕ is
// clicked. The text is shown as it came, never as markup.
export default function NoticeBanner({ message, onDismiss }) {
  return (
    <div role="alert" className="flex shrink-0 items-center gap-2 bg-yellow-900/80 px-3 py-1 text-xs text-yellow-200">
      <span className="flex-1">{'⚠️ '}{message}</span>
      <button type="button" className="px-1 text-yellow-200 hover:text-white" onClick={onDismiss}>
        ✕
      </button>
    </div>
  );
}
