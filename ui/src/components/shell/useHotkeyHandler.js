import { useEffect } from 'react';
import { handleHotkeyPress } from './hotkeyHandler.js';

export function useHotkeyHandler(store) {
  useEffect(() => {
    const onKeyDown = (event) => handleHotkeyPress(store, event);
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [store]);
}
