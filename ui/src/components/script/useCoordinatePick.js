import { useEffect, useState } from 'react';
import { getCursorPos } from '../../native/commands.js';

const PICK_SECONDS = 3;

// Counts 3, 2, 1, 0 a second apart, then inserts the pointer's position as a MOUSE_MOVE
// statement into whatever editor is shown at that moment.
export function useCoordinatePick(editorRef) {
  const [countdown, setCountdown] = useState(null);

  useEffect(() => {
    if (countdown === null) return undefined;
    if (countdown > 0) {
      const timer = setTimeout(() => setCountdown(countdown - 1), 1000);
      return () => clearTimeout(timer);
    }
    getCursorPos()
      .then(({ x, y }) => editorRef.current?.insertAtCursor(`MOUSE_MOVE ${x} ${y}`))
      .catch((error) => console.error('get_cursor_pos failed:', error))
      .finally(() => setCountdown(null));
    return undefined;
  }, [countdown, editorRef]);

  return { countdown, startPick: () => setCountdown(PICK_SECONDS) };
}
