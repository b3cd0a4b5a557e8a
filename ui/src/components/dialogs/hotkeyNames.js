// Hot-key names from the physical key codes of key presses. A hot key is one key: the
// modifier state is not part of the name, and a modifier pressed alone is captured itself.
// The named codes come from the one key-name table (contract/key_names.json).
import keyNames from '../../../../contract/key_names.json' with { type: 'json' };

const NAMED_CODES = new Map(keyNames.hotkeyCapture.map(({ code, name }) => [code, name]));

// The name the settings store for a key code, or null for a key without one.
export function hotkeyNameFromCode(code) {
  if (NAMED_CODES.has(code)) return NAMED_CODES.get(code);
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1];
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1];
  if (/^F[0-9]{1,2}$/.test(code)) return code;
  return null;
}

export const HOTKEY_SLOTS = [
  { slot: 'record', labelKey: 'hotkey.record', settingKey: 'record_hotkey', action: 'setRecordHotkey' },
  { slot: 'play', labelKey: 'hotkey.play', settingKey: 'play_hotkey', action: 'setPlayHotkey' },
  { slot: 'pause', labelKey: 'hotkey.pause', settingKey: 'pause_hotkey', action: 'setPauseHotkey' },
];

// The first other slot (in the order record, play, pause) that already holds `name`, or
// null. The captured slot's own key is not compared, so pressing it again saves it again.
export function conflictingSlot(settings, capturedSlot, name) {
  return (
    HOTKEY_SLOTS.find((entry) => entry.slot !== capturedSlot && settings[entry.settingKey] === name) ??
    null
  );
}
