import { useEffect, useRef, useState } from 'react';
import * as commands from '../../native/commands.js';
import { errorText, logFailure } from '../shared/failures.js';
import { conflictingSlot, hotkeyNameFromCode, HOTKEY_SLOTS } from './hotkeyNames.js';

// The key the web view delivers only as a release: it is taken then.
const RELEASE_ONLY_CODE = 'PrintScreen';

// The modifier keys. A hot key is one key, whatever modifiers are held: a named modifier
// is taken when a key is released before any other is pressed (the last modifier pressed
// then), and any other key pressed meanwhile is taken instead. So a key refused while a
// modifier is held (Shift with a punctuation key, or the left Super key that a synthesised
// right Super press holds down first) saves nothing.
const MODIFIER_CODES = new Set([
  'ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight',
  'MetaLeft', 'MetaRight', 'OSLeft', 'OSRight',
]);
const waitsForRelease = (code) => MODIFIER_CODES.has(code) && hotkeyNameFromCode(code) !== null;

// The hot-key name of the key that ended a capture, for the native listener, which may
// hear that press only after the capture has ended: it is kept from acting then too.
const endingKeyName = (code) => hotkeyNameFromCode(code) ?? (code === 'Escape' ? 'ESC' : null);

// The capture of one hot-key slot. While a slot is captured, every key press on the
// window is taken here first (capture phase) and kept from the page's own handlers, and
// the native side lets no hot key act, so the key being assigned does not also act as a
// current hot key. The capture ends with a key, Escape, a press outside the slots' buttons
// or the dialog closing; the native side ends the suspension itself when the page goes.
// `suspended` is true once the native side holds the hot keys back.
export function useHotkeyCapture({ store, t, setMessage }) {
  const [slot, setSlot] = useState(null);
  const [suspended, setSuspended] = useState(false);
  const slotRef = useRef(null);
  slotRef.current = slot;
  const endingKey = useRef(null);
  const holding = useRef(false);

  useEffect(() => {
    if (slot !== null && !holding.current) {
      holding.current = true;
      endingKey.current = null;
      commands
        .suspendHotkeys(true)
        .then(() => setSuspended(holding.current))
        .catch(logFailure('suspend_hotkeys'));
    } else if (slot === null && holding.current) {
      holding.current = false;
      setSuspended(false);
      commands.suspendHotkeys(false, endingKey.current).catch(logFailure('suspend_hotkeys'));
    }
  }, [slot]);
  useEffect(
    () => () => {
      if (holding.current) commands.suspendHotkeys(false).catch(logFailure('suspend_hotkeys'));
      holding.current = false;
    },
    [],
  );

  useEffect(() => {
    if (slot === null) return undefined;
    const ended = (code) => {
      endingKey.current = endingKeyName(code);
      setSlot(null);
    };
    const take = (code) => {
      const captured = slotRef.current;
      if (captured === null) return;
      if (code === 'Escape') {
        setMessage(null);
        ended(code);
        return;
      }
      const name = hotkeyNameFromCode(code);
      if (name === null) {
        setMessage(t('hotkey.unsupported', { code }));
        ended(code);
        return;
      }
      const conflict = conflictingSlot(store.getState().settings, captured, name);
      if (conflict) {
        setMessage(t('hotkey.conflict', { key: name, slot: t(conflict.labelKey) }));
        ended(code);
        return;
      }
      setMessage(null);
      const entry = HOTKEY_SLOTS.find((candidate) => candidate.slot === captured);
      const act = store.getState()[entry.action];
      act(name)
        .catch((error) => setMessage(errorText(error)))
        .finally(() => ended(code));
    };
    let releaseOnlyPressed = false;
    let heldModifier = null;
    const onKeyDown = (event) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      if (event.code === RELEASE_ONLY_CODE) releaseOnlyPressed = true;
      if (waitsForRelease(event.code)) {
        heldModifier = event.code;
        return;
      }
      heldModifier = null;
      take(event.code);
    };
    const onKeyUp = (event) => {
      if (heldModifier !== null && MODIFIER_CODES.has(event.code)) {
        event.preventDefault();
        event.stopImmediatePropagation();
        const modifier = heldModifier;
        heldModifier = null;
        take(modifier);
        return;
      }
      if (event.code !== RELEASE_ONLY_CODE || releaseOnlyPressed) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      take(event.code);
    };
    const onPointerDown = (event) => {
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest('[data-hotkey-slot]')) return;
      ended(null);
    };
    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('keyup', onKeyUp, true);
    window.addEventListener('pointerdown', onPointerDown, true);
    return () => {
      window.removeEventListener('keydown', onKeyDown, true);
      window.removeEventListener('keyup', onKeyUp, true);
      window.removeEventListener('pointerdown', onPointerDown, true);
    };
  }, [slot, store, t, setMessage]);

  const start = (name) => {
    setSlot(name);
    setMessage(null);
  };
  return { slot, suspended, start };
}
