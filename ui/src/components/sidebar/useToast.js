import { useEffect, useRef, useState } from 'react';
import { createToastTimer } from './toastTimer.js';

// The toast text and the one operation that shows a text; unmounting cancels the timer.
export function useToast() {
  const [text, setText] = useState(null);
  const timer = useRef(null);
  if (timer.current === null) timer.current = createToastTimer(setText);
  useEffect(() => () => timer.current.cancel(), []);
  return [text, timer.current.show];
}
