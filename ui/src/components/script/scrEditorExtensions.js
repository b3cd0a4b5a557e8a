import { EditorState } from '@codemirror/state';
import {
  EditorView,
  drawSelection,
  highlightActiveLine,
  keymap,
  lineNumbers,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { StreamLanguage } from '@codemirror/language';
import { oneDark } from '@codemirror/theme-one-dark';
import { scrStreamMode } from './scrMode.js';
import { scrPageTheme } from './scrTheme.js';

const scrLanguage = StreamLanguage.define(scrStreamMode);

// The editor's extensions, in the order the key bindings and themes rely on. `callbacks`
// is read at each event, so the owner's newest handlers are used without a new editor.
export function scrEditorExtensions(callbacks) {
  const saveKey = {
    key: 'Mod-s',
    // Handled here and nowhere else: neither the web view nor the page's own hot keys.
    preventDefault: true,
    stopPropagation: true,
    run: () => {
      callbacks.current.onSave?.();
      return true;
    },
  };
  return [
    history(),
    lineNumbers(),
    highlightActiveLine(),
    drawSelection(),
    keymap.of([...defaultKeymap, ...historyKeymap, indentWithTab, saveKey]),
    scrLanguage,
    oneDark,
    scrPageTheme,
    EditorView.updateListener.of((update) => {
      if (update.docChanged) callbacks.current.onDocChanged(update.state.doc.toString());
    }),
    EditorView.editable.of(true),
    EditorView.lineWrapping,
  ];
}

// A document with a history of its own: replacing the text from outside never lets an
// undo bring back the text of another script.
export function freshEditorState(doc, extensions) {
  return EditorState.create({ doc, extensions });
}
