import { forwardRef, useEffect, useImperativeHandle, useRef } from 'react';
import { Text } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterNextPaint } from '../../store/afterNextPaint.js';
import { freshEditorState, scrEditorExtensions } from './scrEditorExtensions.js';
import { insertStatementAtCursor } from './insertAtCursor.js';

// From this length on (some 2,000 lines) a new text is split into lines in one task and
// shown in the next, after a frame: both in one took longer than a frame.
const LONG_TEXT = 65536;

// The SCR text editor. It reports every change with the whole text and follows `value`
// only when it differs from what it last reported, so the owner's echo never disturbs typing.
// While a long text waits to be shown, what is typed into the text it replaces is dropped.
/**
 * @typedef {{ value: string, onChange: (text: string) => void, onSave?: () => void, className?: string }} ScriptEditorProps
 */
const ScriptEditor = forwardRef(function ScriptEditor(/** @type {ScriptEditorProps} */ { value, onChange, onSave, className }, ref) {
  const hostRef = useRef(null);
  const viewRef = useRef(null);
  const extensionsRef = useRef(null);
  const lastKnownRef = useRef(value);
  const replacingRef = useRef(false);
  const callbacks = useRef({});
  callbacks.current = {
    onSave,
    onDocChanged: (text) => {
      if (replacingRef.current) return;
      lastKnownRef.current = text;
      onChange?.(text);
    },
  };

  useEffect(() => {
    extensionsRef.current = scrEditorExtensions(callbacks);
    const view = new EditorView({
      state: freshEditorState(lastKnownRef.current, extensionsRef.current),
      parent: hostRef.current,
    });
    viewRef.current = view;
    return () => {
      view.destroy();
      viewRef.current = null;
    };
  }, []);

  useEffect(() => {
    const view = viewRef.current;
    if (!view || value === lastKnownRef.current) return undefined;
    lastKnownRef.current = value;
    if (value.length < LONG_TEXT) {
      view.setState(freshEditorState(value, extensionsRef.current));
      return undefined;
    }
    const doc = Text.of(value.split(/\r\n?|\n/));
    let wanted = true;
    replacingRef.current = true;
    afterNextPaint(() => {
      if (!wanted) return;
      replacingRef.current = false;
      view.setState(freshEditorState(doc, extensionsRef.current));
    });
    return () => {
      wanted = false;
      replacingRef.current = false;
    };
  }, [value]);

  useImperativeHandle(ref, () => ({
    insertAtCursor(text) {
      if (viewRef.current) insertStatementAtCursor(viewRef.current, text);
    },
  }));

  return <div ref={hostRef} data-testid="script-editor" className={`min-h-0 ${className ?? ''}`} />;
});

export default ScriptEditor;
