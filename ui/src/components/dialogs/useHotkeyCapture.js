import { useEffect, useRef, useState } from 'react';
import { errorText } from '../shared/failures.js';
import { conflictingSlot, hotkeyNameFromCode, HOTKEY_SLOTS } from './hotkeyNames.js';

// The capture of one hot-key slot. While a slot is captured, every key press on the
// window is taken here first (capture phase) and kept from the page's own hot-key
// handler, so the key being assigned does not also act as a current hot key.
export function useHotkeyCapture({ store, t, setMessage }) {
  const [slot, setSlot] = useState(null);
  const slotRef = useRef(null);
  slotRef.current = slot;

  useEffect(() => {
    if (slot === null) return undefined;
    const onKeyDown = (event) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      const captured = slotRef.current;
      if (captured === null) return;
      if (event.code === 'Escape') {
        setSlot(null);
        setMessage(null);
        return;
      }
      const name = hotkeyNameFromCode(event.code);
      if (name === null) {
        setMessage(t('hotkey.unsupported', { code: event.code }));
        setSlot(null);
        return;
      }
      const conflict = conflictingSlot(store.getState().settings, captured, name);
      if (conflict) {
        setMessage(t('hotkey.conflict', { key: name, slot: t(conflict.labelKey) }));
        setSlot(null);
        return;
      }
      setMessage(null);
      const entry = HOTKEY_SLOTS.find((candidate) => candidate.slot === captured);
      const act = store.getState()[entry.action];
      act(name)
        .catch((error) => setMessage(errorText(error)))
        .finally(() => setSlot(null));
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, [slot, store, t, setMessage]);

  const start = (name) => {
    setSlot(name);
    setMessage(null);
  };
  return { slot, start };
}
