// Puts `text` on a line of its own at the start of the main selection (a selected range is
// kept, the text goes in before it), leaves the cursor at the start of the following line
// and gives the editor the focus. An ordinary change: the owner hears of it as an edit.
export function insertStatementAtCursor(view, text) {
  const at = view.state.selection.main.from;
  const lineStart = view.state.doc.lineAt(at).from;
  const insert = `${at === lineStart ? '' : '\n'}${text}\n`;
  view.dispatch({
    changes: { from: at, insert },
    selection: { anchor: at + insert.length },
    scrollIntoView: true,
  });
  view.focus();
}
