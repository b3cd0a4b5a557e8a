import { useCallback, useRef, useState } from 'react';
import { clampSize, readStoredSize } from './panelSizes.js';

// A dragged size: read once when the owner is created, then each delta (already signed the
// way the owner wants) is added, clamped and written back.
export function useStoredSize(size) {
  const [value, setValue] = useState(() => readStoredSize(size));
  const current = useRef(value);
  const resizeBy = useCallback(
    (delta) => {
      const next = clampSize(current.current + delta, size);
      current.current = next;
      window.localStorage.setItem(size.key, String(next));
      setValue(next);
    },
    [size],
  );
  return [value, resizeBy];
}
