// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { insertStatementAtCursor } from '../../../src/components/script/insertAtCursor.js';

let view;
afterEach(() => view?.destroy());

function editorWith(doc, anchor, head = anchor) {
  view = new EditorView({
    state: EditorState.create({ doc, selection: EditorSelection.single(anchor, head) }),
    parent: document.body,
  });
  return view;
}

describe('insertAtCursor on an editor view', () => {
  it.each([
    ['mid-line', 'abcdef', 3, 3, 'abc\nMOUSE_MOVE 1 2\ndef', 'def'],
    ['at line start', 'WAIT 100', 0, 0, 'MOUSE_MOVE 1 2\nWAIT 100', 'WAIT 100'],
    ['at a line end before another line', 'WAIT 1\nWAIT 2', 6, 6, 'WAIT 1\nMOUSE_MOVE 1 2\n\nWAIT 2', ''],
    ['at the end of the text', 'WAIT 1', 6, 6, 'WAIT 1\nMOUSE_MOVE 1 2\n', ''],
    ['before a selection, which stays', 'KEY A\nKEY B', 6, 11, 'KEY A\nMOUSE_MOVE 1 2\nKEY B', 'KEY B'],
    ['before a backwards selection', 'KEY A', 5, 0, 'MOUSE_MOVE 1 2\nKEY A', 'KEY A'],
  ])('%s', (_name, doc, anchor, head, expected, restOfLine) => {
    const editor = editorWith(doc, anchor, head);
    insertStatementAtCursor(editor, 'MOUSE_MOVE 1 2');
    const { state } = editor;
    expect(state.doc.toString()).toBe(expected);
    const cursor = state.selection.main;
    expect(cursor.empty).toBe(true);
    const line = state.doc.lineAt(cursor.head);
    expect(cursor.head).toBe(line.from);
    expect(line.text).toBe(restOfLine);
    expect(state.doc.line(line.number - 1).text).toBe('MOUSE_MOVE 1 2');
    expect(editor.hasFocus || document.activeElement === editor.contentDOM).toBe(true);
  });
});
