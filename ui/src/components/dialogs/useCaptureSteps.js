import { useEffect, useState } from 'react';
import * as commands from '../../native/commands.js';
import { afterNextPaint } from '../../store/afterNextPaint.js';
import { errorText } from '../shared/failures.js';

export const COUNTDOWN_SECONDS = 3;
const TICK_MS = 1000;
const PRESENT_MS = 150;

// The countdown, then one screen capture: phase "countdown" → "capture" → "crop". A failed
// capture stays in "capture" with its error text as the message.
export function useCaptureSteps() {
  const [phase, setPhase] = useState('countdown');
  const [counter, setCounter] = useState(COUNTDOWN_SECONDS);
  const [screenshot, setScreenshot] = useState('');
  const [captureError, setCaptureError] = useState('');

  useEffect(() => {
    if (phase !== 'countdown') return undefined;
    if (counter === 0) {
      setPhase('capture');
      return undefined;
    }
    const timer = setTimeout(() => setCounter((value) => value - 1), TICK_MS);
    return () => clearTimeout(timer);
  }, [phase, counter]);

  useEffect(() => {
    if (phase !== 'capture') return undefined;
    let live = true;
    // Once "Capturing…" is on the screen, not the last digit of the countdown: the page's
    // frame reaches the screen a little after it is painted, and the capture runs on the
    // thread that shows it.
    let timer;
    afterNextPaint(() => {
      timer = setTimeout(capture, PRESENT_MS);
    });
    function capture() {
      if (!live) return;
      commands
        .captureScreenBase64()
        .then((base64) => {
          if (!live) return;
          setScreenshot(base64);
          setPhase('crop');
        })
        .catch((error) => live && setCaptureError(errorText(error)));
    }
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [phase]);

  return { phase, setPhase, counter, screenshot, captureError };
}
