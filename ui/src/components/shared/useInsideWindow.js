import { useLayoutEffect } from 'react';

const MARGIN = 4;
const GAP = 4;

// Where [start, start + size) goes to lie within [low, high]: `start` when it fits, else
// moved in from the edge it crosses; the low edge wins when it cannot fit at all.
export function placeWithin(start, size, low, high) {
  if (start + size > high) return Math.max(low, high - size);
  if (start < low) return low;
  return start;
}

// The top of a drop-down under its anchor, or above it when the window has no room below
// and has it above; else as low as it fits.
export function dropDownTop(anchor, height, windowHeight) {
  const below = anchor.bottom + GAP;
  if (below + height <= windowHeight - MARGIN) return below;
  const above = anchor.top - GAP - height;
  if (above >= MARGIN) return above;
  return placeWithin(below, height, MARGIN, windowHeight - MARGIN);
}

// Keeps a drop-down menu (a ref to its element, positioned `fixed`) wholly inside the
// window at every size: under its anchor (the element's parent), right-aligned to it, no
// wider or taller than the window, moved in from any edge it would cross. Being fixed, no
// scrolling list or narrow column around the anchor clips it. `key` changes when its
// content does.
export function useInsideWindow(ref, key) {
  useLayoutEffect(() => {
    const element = ref.current;
    const anchor = element?.parentElement;
    if (!element || !anchor) return undefined;
    const place = () => {
      element.style.maxWidth = `${Math.max(0, window.innerWidth - 2 * MARGIN)}px`;
      element.style.maxHeight = `${Math.max(0, window.innerHeight - 2 * MARGIN)}px`;
      const box = anchor.getBoundingClientRect();
      const { offsetWidth: width, offsetHeight: height } = element;
      const left = placeWithin(box.right - width, width, MARGIN, window.innerWidth - MARGIN);
      element.style.left = `${Math.round(left)}px`;
      element.style.top = `${Math.round(dropDownTop(box, height, window.innerHeight))}px`;
    };
    place();
    window.addEventListener('resize', place);
    // The list under the anchor may scroll while the menu is open: the menu goes with it.
    window.addEventListener('scroll', place, true);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(place);
    observer?.observe(element);
    return () => {
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
      observer?.disconnect();
    };
  }, [ref, key]);
}
