import { forwardRef, useEffect, useImperativeHandle, useRef } from 'react';
import { EditorView } from '@codemirror/view';
import { freshEditorState, scrEditorExtensions } from './scrEditorExtensions.js';
import { insertStatementAtCursor } from './insertAtCursor.js';

// The SCR text editor. It reports every change with the whole text and follows `value`
// only when it differs from what it last reported, so the owner's echo never disturbs typing.
/**
 * @typedef {{ value: string, onChange: (text: string) => void, onSave?: () => void, className?: string }} ScriptEditorProps
 */
const ScriptEditor = forwardRef(function ScriptEditor(/** @type {ScriptEditorProps} */ { value, onChange, onSave, className }, ref) {
  const hostRef = useRef(null);
  const viewRef = useRef(null);
  const extensionsRef = useRef(null);
  const lastKnownRef = useRef(value);
  const callbacks = useRef({});
  callbacks.current = {
    onSave,
    onDocChanged: (text) => {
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
    if (!view || value === lastKnownRef.current) return;
    lastKnownRef.current = value;
    view.setState(freshEditorState(value, extensionsRef.current));
  }, [value]);

  useImperativeHandle(ref, () => ({
    insertAtCursor(text) {
      if (viewRef.current) insertStatementAtCursor(viewRef.current, text);
    },
  }));

  return <div ref={hostRef} data-testid="script-editor" className={`min-h-0 ${className ?? ''}`} />;
});

export default ScriptEditor;
