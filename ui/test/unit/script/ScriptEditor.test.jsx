// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { createRef } from 'react';
import { EditorView, runScopeHandlers } from '@codemirror/view';
import { undo } from '@codemirror/commands';
import ScriptEditor from '../../../src/components/script/ScriptEditor.jsx';

afterEach(cleanup);

function renderEditor(props) {
  const ref = createRef();
  const handlers = { onChange: vi.fn(), onSave: vi.fn() };
  const utils = render(<ScriptEditor ref={ref} {...handlers} {...props} />);
  const view = () => EditorView.findFromDOM(utils.container.querySelector('.cm-editor'));
  const rerender = (next) => utils.rerender(<ScriptEditor ref={ref} {...handlers} {...props} {...next} />);
  return { ...utils, ref, handlers, view, rerender };
}

const typeAt = (view, from, insert) => act(() => view.dispatch({ changes: { from, insert } }));

function pressModS(target) {
  const event = new KeyboardEvent('keydown', { key: 's', code: 'KeyS', ctrlKey: true, bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event;
}

describe('ScriptEditor', () => {
  it('reports each change with the whole text, and ignores the echo of its own report', () => {
    const editor = renderEditor({ value: 'WAIT 1' });
    typeAt(editor.view(), 6, '0');
    expect(editor.handlers.onChange).toHaveBeenCalledTimes(1);
    expect(editor.handlers.onChange).toHaveBeenLastCalledWith('WAIT 10');
    const viewBefore = editor.view();
    editor.rerender({ value: 'WAIT 10' });
    expect(editor.view().state).toBe(viewBefore.state);
    expect(editor.handlers.onChange).toHaveBeenCalledTimes(1);
  });

  it('replaces the text from outside silently, with a history of its own', () => {
    const editor = renderEditor({ value: 'KEY A' });
    typeAt(editor.view(), 5, ' typed');
    editor.rerender({ value: 'WAIT 500' });
    expect(editor.view().state.doc.toString()).toBe('WAIT 500');
    expect(editor.handlers.onChange).toHaveBeenCalledTimes(1);
    act(() => {
      undo(editor.view());
    });
    expect(editor.view().state.doc.toString()).toBe('WAIT 500');
  });

  it('saves with Mod-s only while the key press is in the editor, and stops it there', () => {
    const editor = renderEditor({ value: 'WAIT 1' });
    const outside = pressModS(document.body);
    expect(editor.handlers.onSave).not.toHaveBeenCalled();
    expect(outside.defaultPrevented).toBe(false);
    const beyond = vi.fn();
    window.addEventListener('keydown', beyond);
    const inside = pressModS(editor.view().contentDOM);
    window.removeEventListener('keydown', beyond);
    expect(editor.handlers.onSave).toHaveBeenCalledTimes(1);
    expect(inside.defaultPrevented).toBe(true);
    expect(beyond).not.toHaveBeenCalled();
  });

  it('uses the newest handlers without a new editor', () => {
    const editor = renderEditor({ value: '' });
    const first = editor.view();
    const onSave = vi.fn();
    const onChange = vi.fn();
    editor.rerender({ onSave, onChange });
    expect(editor.view()).toBe(first);
    pressModS(first.contentDOM);
    typeAt(first, 0, 'X');
    expect(onSave).toHaveBeenCalledTimes(1);
    expect(onChange).toHaveBeenCalledWith('X');
    expect(editor.handlers.onSave).not.toHaveBeenCalled();
  });

  it('inserts through its handle as an ordinary edit, and does nothing once gone', () => {
    const editor = renderEditor({ value: 'abcdef' });
    act(() => editor.view().dispatch({ selection: { anchor: 3 } }));
    act(() => editor.ref.current.insertAtCursor('MOUSE_MOVE 640 400'));
    expect(editor.handlers.onChange).toHaveBeenLastCalledWith('abc\nMOUSE_MOVE 640 400\ndef');
    const handle = editor.ref.current;
    editor.unmount();
    expect(() => handle.insertAtCursor('X')).not.toThrow();
  });

  it('shows a long text from outside after a frame, line by line, and drops what is typed into the old one meanwhile', async () => {
    const long = Array.from({ length: 4000 }, (_, n) => `WAIT ${n} # a comment`).join('\r\n');
    expect(long.length).toBeGreaterThan(65536);
    const editor = renderEditor({ value: 'KEY A' });
    editor.rerender({ value: long });
    typeAt(editor.view(), 5, 'X');
    expect(editor.handlers.onChange).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(editor.view().state.doc.lines).toBe(4000));
    expect(editor.view().state.doc.line(4000).text).toBe('WAIT 3999 # a comment');
    typeAt(editor.view(), 0, '#');
    expect(editor.handlers.onChange).toHaveBeenLastCalledWith(`#${long.replaceAll('\r\n', '\n')}`);
  });

  // [keys, text, selection (anchor, head), expected text]
  it.each([
    ['Tab', { key: 'Tab' }, 'WAIT 1\nWAIT 2', [0, 8], '  WAIT 1\n  WAIT 2'],
    ['Shift-Tab', { key: 'Tab', shiftKey: true }, '    KEY A', [6, 6], '  KEY A'],
    ['Enter keeps the indentation', { key: 'Enter' }, '  LOOP 2', [8, 8], '  LOOP 2\n  '],
    ['Mod-/ comments with #', { key: '/', ctrlKey: true }, 'KEY A\n  KEY B', [0, 13], '# KEY A\n#   KEY B'],
    ['Mod-/ uncomments', { key: '/', ctrlKey: true }, '# KEY A\n# KEY B', [0, 15], 'KEY A\nKEY B'],
  ])('%s', (_name, keys, doc, [anchor, head], expected) => {
    const editor = renderEditor({ value: doc });
    const view = editor.view();
    act(() => view.dispatch({ selection: { anchor, head } }));
    act(() => {
      runScopeHandlers(view, new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...keys }), 'editor');
    });
    expect(view.state.doc.toString()).toBe(expected);
  });
});
