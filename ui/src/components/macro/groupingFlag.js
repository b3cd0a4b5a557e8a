const KEY = 'dovrenik_group_mouse_moves';

// On unless the stored text is exactly "false".
export function readGroupingFlag(storage = window.localStorage) {
  return storage.getItem(KEY) !== 'false';
}

export function storeGroupingFlag(on, storage = window.localStorage) {
  storage.setItem(KEY, on ? 'true' : 'false');
}
