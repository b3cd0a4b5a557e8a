import { useLayoutEffect } from 'react';

const MARGIN = 4;

// The part of the window in which `element` can be seen: the viewport cut by every
// ancestor that clips its overflow.
function visibleBounds(element) {
  const bounds = { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight };
  for (let node = element.parentElement; node !== null && node !== document.body; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
    const box = node.getBoundingClientRect();
    if (style.overflowX !== 'visible') {
      bounds.left = Math.max(bounds.left, box.left);
      bounds.right = Math.min(bounds.right, box.right);
    }
    if (style.overflowY !== 'visible') {
      bounds.top = Math.max(bounds.top, box.top);
      bounds.bottom = Math.min(bounds.bottom, box.bottom);
    }
  }
  return bounds;
}

// How far [start, end) must move to lie within [low, high]; the start wins when it
// cannot fit.
export function shiftInto(start, end, low, high) {
  if (end > high) return Math.max(low - start, high - end);
  if (start < low) return low - start;
  return 0;
}

// Moves a menu or popover (a ref to its element) so that it lies wholly in what the
// window shows of it, at every size: anchored where its layout puts it, no wider than that
// space, then shifted in from any edge it would cross. `key` changes when its content does.
export function useInsideWindow(ref, key) {
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return undefined;
    const place = () => {
      element.style.translate = '';
      const bounds = visibleBounds(element);
      // Narrower than its usual width where the space is narrower, never cut.
      element.style.maxWidth = `${Math.max(0, bounds.right - bounds.left - 2 * MARGIN)}px`;
      const box = element.getBoundingClientRect();
      const dx = shiftInto(box.left, box.right, bounds.left + MARGIN, bounds.right - MARGIN);
      const dy = shiftInto(box.top, box.bottom, bounds.top + MARGIN, bounds.bottom - MARGIN);
      if (dx !== 0 || dy !== 0) element.style.translate = `${Math.round(dx)}px ${Math.round(dy)}px`;
    };
    place();
    window.addEventListener('resize', place);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(place);
    observer?.observe(element);
    return () => {
      window.removeEventListener('resize', place);
      observer?.disconnect();
    };
  }, [ref, key]);
}
