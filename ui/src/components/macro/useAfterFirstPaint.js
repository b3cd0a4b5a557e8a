import { useEffect, useState } from 'react';
import { afterNextPaint } from '../../store/afterNextPaint.js';

// Whether what belongs to `key` may be drawn: at once, unless `wait` is set when `key`
// first comes; then from the frame after the one that first showed the rest. What is
// true for a key stays so until the key changes.
export function useAfterFirstPaint(key, wait) {
  const [readyKey, setReadyKey] = useState(wait ? undefined : key);
  const ready = readyKey === key;
  if (!ready && !wait) setReadyKey(key);
  useEffect(() => {
    if (ready || !wait) return undefined;
    let current = true;
    afterNextPaint(() => current && setReadyKey(key));
    return () => {
      current = false;
    };
  }, [key, ready, wait]);
  return ready || !wait;
}
