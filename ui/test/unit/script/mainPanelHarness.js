import { act, render } from '@testing-library/react';
import { createElement } from 'react';
import { EditorView } from '@codemirror/view';
import { createFakeNative } from '../../../src/testing/fakeNative.js';
import { resetAppStore, useAppStore } from '../../../src/store/useAppStore.js';
import { useLangStore } from '../../../src/i18n/useLangStore.js';
import { useScriptDraftStore } from '../../../src/store/useScriptDraftStore.js';
import MainPanel from '../../../src/components/script/MainPanel.jsx';
import { afterNextPaint } from '../../../src/store/afterNextPaint.js';

export const SCRIPTS = [
  { id: 's-1', name: 'Login', description: 'morning', content: 'WAIT 100\nKEY ENTER' },
  { id: 's-2', name: 'Report', content: 'PRINT hello' },
];
export const MACROS = [{ id: 'm-1', name: 'Clicks', events: [] }];

// The fake parser calls every line holding "BAD" faulty.
export const fakeParse = ({ content }) =>
  content
    .split('\n')
    .map((line, index) => (line.includes('BAD') ? { line: index + 1, message: `不正: ${line}` } : null))
    .filter(Boolean);

// jsdom has no layout; the editor only measures with these.
Range.prototype.getClientRects ??= () => [];
Range.prototype.getBoundingClientRect ??= () => ({ left: 0, right: 0, top: 0, bottom: 0, width: 0, height: 0 });

export function startPage({ lang = 'en' } = {}) {
  window.localStorage.clear();
  const fake = createFakeNative({ seed: { scripts: SCRIPTS, macros: MACROS } });
  fake.install(window, 'main');
  fake.override('validate_script', fakeParse);
  resetAppStore();
  useScriptDraftStore.setState({ drafts: {}, recordingSinceLastChange: false });
  useLangStore.setState({ lang });
  return fake;
}

export function renderPanel(props = {}) {
  const utils = render(createElement(MainPanel, props));
  const view = () => {
    const host = utils.container.querySelector('.cm-editor');
    return host ? EditorView.findFromDOM(host) : null;
  };
  return { ...utils, view };
}

export const selectScript = (id) => act(() => useAppStore.getState().selectScript(id));
export const selectMacro = (id) => act(() => useAppStore.getState().selectMacro(id));

// Types into the shown editor as a user would: one change per call, at the end.
export function typeText(view, text) {
  act(() => {
    view.dispatch({ changes: { from: view.state.doc.length, insert: text }, userEvent: 'input.type' });
  });
}

export function pressModS(target) {
  const event = new KeyboardEvent('keydown', {
    key: 's', code: 'KeyS', ctrlKey: true, bubbles: true, cancelable: true,
  });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

export const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

// Validations wait for the next frame; they are let out before the next test's fake: work
// deferred after them runs after them, and their answers come a task later.
export const drainDeferred = () =>
  act(async () => {
    await new Promise((resolve) => afterNextPaint(resolve));
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
