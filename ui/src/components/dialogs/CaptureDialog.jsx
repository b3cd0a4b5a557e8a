import { useRef, useState } from 'react';
import { createPortal, flushSync } from 'react-dom';
import * as commands from '../../native/commands.js';
import { useTexts } from '../../i18n/useTexts.js';
import { dialogLayer } from './dialogFlags.js';
import CropCanvas from './CropCanvas.jsx';
import { completesSelection, cropRect } from './cropMath.js';
import { errorText } from '../shared/failures.js';
import { useCaptureSteps } from './useCaptureSteps.js';
import Button from '../shared/Button.jsx';

// Above every ordinary dialog, below the update dialog.
const CAPTURE_LAYER = dialogLayer('update') - 1;


// A screenshot after a countdown, a rectangle dragged over it and a name: that part of
// the screen is stored as a template image.
export default function CaptureDialog({ onClose, onSaved }) {
  const { t } = useTexts();
  const steps = useCaptureSteps();
  const { phase, setPhase } = steps;
  const [corners, setCorners] = useState({ start: null, end: null });
  // The handlers read the corners from here, so presses and moves that follow each other
  // before a redraw still see the corner set by the one before.
  const cornersRef = useRef(corners);
  const phaseRef = useRef(phase);
  phaseRef.current = phase;
  const [name, setName] = useState('');
  const [saving, setSaving] = useState(false);
  const [message, setMessage] = useState('');

  const setCorner = (next, sync = false) => {
    cornersRef.current = next;
    if (sync) flushSync(() => setCorners(next));
    else setCorners(next);
  };
  const onDown = (pixel) => {
    if (phaseRef.current !== 'crop') return;
    setCorner({ start: pixel, end: null });
    setMessage('');
  };
  // Drawn within the move's own event, so the rectangle is on the very next frame.
  const onMove = (pixel) => {
    const { start } = cornersRef.current;
    if (phaseRef.current === 'crop' && start) setCorner({ start, end: pixel }, true);
  };
  const onUp = (pixel) => {
    const { start } = cornersRef.current;
    if (phaseRef.current !== 'crop' || !start) return;
    setCorner({ start, end: pixel });
    if (completesSelection(start, pixel)) {
      phaseRef.current = 'name';
      setPhase('name');
    }
  };
  const redo = () => {
    setCorner({ start: null, end: null });
    phaseRef.current = 'crop';
    setMessage('');
    setPhase('crop');
  };
  const save = async () => {
    if (saving) return;
    const trimmed = name.trim();
    if (trimmed === '') {
      setMessage(t('capture.name_required'));
      return;
    }
    setSaving(true);
    setMessage('');
    const rect = cropRect(corners.start, corners.end);
    try {
      await commands.saveImageRegion(steps.screenshot, rect.x, rect.y, rect.width, rect.height, trimmed);
      onSaved();
    } catch (error) {
      setMessage(errorText(error));
    } finally {
      setSaving(false);
    }
  };

  const showsPicture = phase === 'crop' || phase === 'name';
  return createPortal(
    <div
      data-testid="capture-dialog"
      data-phase={phase}
      className="fixed inset-0 flex flex-col bg-black text-slate-100"
      style={{ zIndex: CAPTURE_LAYER }}
    >
      {phase === 'countdown' && (
        <div className="flex flex-1 flex-col items-center justify-center gap-4">
          <div className="text-sm text-slate-300">{t('capture.preparing')}</div>
          <div data-testid="capture-counter" className="text-8xl font-bold">
            {steps.counter}
          </div>
          <div className="text-sm text-slate-400">{t('capture.countdown_hint')}</div>
          <Button size="medium" onClick={onClose}>
            {t('common.cancel')}
          </Button>
        </div>
      )}
      {phase === 'capture' && (
        <div className="flex flex-1 flex-col items-center justify-center gap-4">
          <div className="text-sm text-slate-300">{t('capture.capturing')}</div>
          {steps.captureError && (
            <>
              <div data-testid="capture-error" className="max-w-lg text-center text-sm text-red-400">
                {steps.captureError}
              </div>
              <Button size="medium" onClick={onClose}>
                {t('common.close')}
              </Button>
            </>
          )}
        </div>
      )}
      {showsPicture && (
        <>
          <div className="flex shrink-0 items-center justify-between bg-slate-900 px-4 py-2 text-sm">
            <span data-testid="capture-hint">
              {phase === 'crop' ? t('capture.drag_hint') : t('capture.name_complete')}
            </span>
            <button type="button" aria-label="✕" onClick={onClose} className="rounded px-1.5 text-slate-400 hover:bg-slate-800 hover:text-slate-100">
              ✕
            </button>
          </div>
          <div className="min-h-0 flex-1 overflow-auto">
            <CropCanvas
              screenshot={steps.screenshot}
              selecting={phase === 'crop'}
              start={corners.start}
              end={corners.end}
              onDown={onDown}
              onMove={onMove}
              onUp={onUp}
            />
          </div>
          {phase === 'name' && (
            <div data-testid="capture-name-bar" className="flex shrink-0 items-center gap-2 bg-slate-900 px-4 py-2">
              <input
                autoFocus
                data-testid="capture-name"
                type="text"
                value={name}
                placeholder={t('capture.name_placeholder')}
                onChange={(event) => setName(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === 'Enter') save();
                }}
                className="min-w-0 flex-1 rounded border border-slate-600 bg-slate-800 px-2 py-1 text-sm outline-none focus:border-slate-400"
              />
              {message && (
                <span data-testid="capture-message" className="text-sm text-red-400">
                  {message}
                </span>
              )}
              <Button size="medium" onClick={redo}>
                {t('capture.redo')}
              </Button>
              <Button size="medium" tone="primary" testId="capture-save" disabled={saving} onClick={save}>
                {saving ? t('common.saving') : t('common.save')}
              </Button>
            </div>
          )}
        </>
      )}
    </div>,
    document.body,
  );
}
