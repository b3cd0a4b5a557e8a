import { useEffect, useRef } from 'react';

// Calls `onOutside` for a mouse press for which `isInside(target)` is false, while
// `active`; presses on the menu itself and on the button that toggles it are left alone.
// Listened to in the capture phase, so a press that starts a drag on a grip counts too.
export function useOutsidePress(active, isInside, onOutside) {
  const latest = useRef({ isInside, onOutside });
  latest.current = { isInside, onOutside };
  useEffect(() => {
    if (!active) return undefined;
    const onPress = (event) => {
      if (!latest.current.isInside(event.target)) latest.current.onOutside();
    };
    document.addEventListener('pointerdown', onPress, true);
    return () => document.removeEventListener('pointerdown', onPress, true);
  }, [active]);
}
