import { EditorView } from '@codemirror/view';
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { Prec } from '@codemirror/state';
import { tags } from '@lezer/highlight';

// Token colours of SCR text. Highest precedence, so these classes are mounted after the
// One Dark highlight style and win over its colours for the same tokens.
export const SCR_TOKEN_COLOURS = {
  keyword: '#c678dd',
  atom: '#98c379',
  number: '#d19a66',
  variableName: '#e06c75',
  operator: '#56b6c2',
  comment: '#5c6370',
};

const scrHighlightStyle = HighlightStyle.define([
  { tag: tags.keyword, color: SCR_TOKEN_COLOURS.keyword, fontWeight: 'bold' },
  { tag: tags.atom, color: SCR_TOKEN_COLOURS.atom },
  { tag: tags.number, color: SCR_TOKEN_COLOURS.number },
  { tag: tags.variableName, color: SCR_TOKEN_COLOURS.variableName },
  { tag: tags.operator, color: SCR_TOKEN_COLOURS.operator },
  { tag: tags.comment, color: SCR_TOKEN_COLOURS.comment, fontStyle: 'italic' },
]);

const EDITOR_FONT = "'Consolas', 'Monaco', 'Courier New', monospace";

const pageEditorTheme = EditorView.theme(
  {
    '&': { fontSize: '13px', height: '100%' },
    '.cm-scroller': { fontFamily: EDITOR_FONT, lineHeight: '1.6' },
    '.cm-lineNumbers .cm-gutterElement': { color: '#636d83' },
  },
  { dark: true },
);

export const scrPageTheme = [pageEditorTheme, Prec.highest(syntaxHighlighting(scrHighlightStyle))];
