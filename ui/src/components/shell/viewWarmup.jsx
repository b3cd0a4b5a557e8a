import { useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import MacroView from '../macro/MacroView.jsx';
import ScriptView from '../script/ScriptView.jsx';
import { HEADER_HEIGHT, REFERENCE_WIDTH } from '../script/panelSizes.js';

// The first time a macro's steps or a script's editor is drawn, the web view finds their
// fonts, builds their styles and compiles their code: the frame of a first open took some
// tens of milliseconds more than any later one. Once, soon after the start, this draws a
// small macro and a small script out of sight, one a frame, so that the first open is as
// quick as the next. They sit in a closed shadow root with a copy of the page's style
// sheets: no query of the page, nor any test's, finds them.

const ignore = () => {};
const SAMPLE_MACRO = Object.freeze({
  id: 'view-warm-up',
  name: 'view warm-up',
  description: 'warm-up',
  events: [
    { type: 'mouse_move', delay: 8, x: 1, y: 2 },
    { type: 'mouse_move', delay: 8, x: 3, y: 4 },
    { type: 'mouse_move', delay: 8, x: 5, y: 6 },
    { type: 'mouse_down', delay: 40, button: 'left' },
    { type: 'mouse_up', delay: 60, button: 'left' },
    { type: 'mouse_move', delay: 8, x: 7, y: 8 },
    { type: 'key_down', delay: 90, vk: 65 },
    { type: 'key_up', delay: 30, vk: 65 },
    { type: 'scroll', delay: 10, delta_x: 0, delta_y: -120 },
    { type: 'wait', delay: 250 },
  ],
});
const SAMPLE_TEXT = [
  '# warm-up',
  'LOOP 3',
  '  KEY TAB',
  '  WAIT 100',
  'END',
  'SET x 3.5',
  'IF $x >= 10 # big',
  '  TYPE "こんにちは"',
  'ENDIF',
  'MOUSE_MOVE 640 400',
  'CLICK left',
].join('\n');
const SAMPLE_SCRIPT = Object.freeze({ id: 'view-warm-up', name: 'view warm-up', description: 'warm-up', content: SAMPLE_TEXT });
const NOTHING = [];
const SAMPLE_EDITING = Object.freeze({ text: SAMPLE_TEXT, errors: NOTHING, unsaved: false, saving: false, saveError: null, edit: ignore, save: ignore });
const NO_PICK = Object.freeze({ count: 0, start: ignore });
const PHASES = ['macro', 'script'];

// The page's style sheets as one constructed sheet, or null where the web view cannot
// give a shadow root sheets of its own (then nothing is drawn).
function copyOfPageSheets() {
  if (typeof CSSStyleSheet === 'undefined' || typeof ShadowRoot === 'undefined') return null;
  if (!('adoptedStyleSheets' in ShadowRoot.prototype) || !('replaceSync' in CSSStyleSheet.prototype)) return null;
  const rules = [];
  for (const sheet of document.styleSheets) {
    try {
      for (const rule of sheet.cssRules) rules.push(rule.cssText);
    } catch {
      // A sheet whose rules cannot be read is left out.
    }
  }
  const copy = new CSSStyleSheet();
  copy.replaceSync(rules.join('\n'));
  return copy;
}

function Sample({ phase }) {
  if (phase === 'macro') return <MacroView macro={SAMPLE_MACRO} headerHeight={HEADER_HEIGHT.fallback} onHeaderResize={ignore} />;
  return (
    <ScriptView
      script={SAMPLE_SCRIPT}
      editing={SAMPLE_EDITING}
      editorRef={{ current: null }}
      pick={NO_PICK}
      headerHeight={HEADER_HEIGHT.fallback}
      onHeaderResize={ignore}
      referenceWidth={REFERENCE_WIDTH.fallback}
      onReferenceResize={ignore}
      printLog={NOTHING}
      onClearPrintLog={ignore}
    />
  );
}

// Each sample is drawn in a frame of its own; after the last the host goes.
function Samples({ onDone }) {
  const [phase, setPhase] = useState(0);
  useEffect(() => {
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        frame = 0;
        if (phase + 1 < PHASES.length) setPhase(phase + 1);
        else onDone();
      });
    });
    return () => {
      if (frame) cancelAnimationFrame(frame);
    };
  }, [phase, onDone]);
  return (
    <div className="flex h-full flex-col">
      <Sample phase={PHASES[phase]} />
    </div>
  );
}

// Starts the drawing out of sight; the page calls it once its first frame is drawn.
export function warmUpViews() {
  const sheet = copyOfPageSheets();
  if (!sheet) return;
  const host = document.createElement('div');
  host.setAttribute('aria-hidden', 'true');
  host.style.cssText = 'position:fixed;left:-10000px;top:0;width:800px;height:600px;visibility:hidden;pointer-events:none';
  document.body.appendChild(host);
  const shadow = host.attachShadow({ mode: 'closed' });
  shadow.adoptedStyleSheets = [sheet];
  const container = document.createElement('div');
  container.style.cssText = 'width:100%;height:100%';
  shadow.appendChild(container);
  const root = createRoot(container);
  const done = () =>
    setTimeout(() => {
      root.unmount();
      host.remove();
    }, 0);
  root.render(<Samples onDone={done} />);
}
