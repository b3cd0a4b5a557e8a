import { useEffect, useRef, useState } from 'react';
import { createToastTimer } from './toastTimer.js';

// The toast ({ text, lasting } or null), the operation that shows a text and the one that
// dismisses it; unmounting cancels the timer.
export function useToast() {
  const [toast, setToast] = useState(null);
  const timer = useRef(null);
  if (timer.current === null) {
    timer.current = createToastTimer((text, lasting) => setToast(text === null ? null : { text, lasting }));
  }
  useEffect(() => () => timer.current.cancel(), []);
  return [toast, timer.current.show, timer.current.dismiss];
}
