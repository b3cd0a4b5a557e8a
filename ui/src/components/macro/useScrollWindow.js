import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import { scrollToReveal } from './stepListItems.js';

function scrollingAncestor(element) {
  for (let node = element?.parentElement; node; node = node.parentElement) {
    const { overflowY } = window.getComputedStyle(node);
    if (overflowY === 'auto' || overflowY === 'scroll') return node;
  }
  return null;
}

// What counts as shown while the scroller's height is not known: one screenful from the
// top. Taking the whole list instead would draw every row once, which for a long macro
// freezes the page before the first measurement can cut it down.
const FALLBACK_HEIGHT_PX = 1080;
function screenfulHeight() {
  return window.innerHeight > 0 ? window.innerHeight : FALLBACK_HEIGHT_PX;
}

// The part of `listRef`'s element that its scrolling ancestor shows, in the list's own
// coordinates ({ top, bottom }), and `measure` to take it again at once. Before the first
// measurement, and without layout (no height), one screenful from the list's top counts as
// shown: the window is always finite.
export function useScrollWindow(listRef) {
  const [view, setView] = useState(() => ({ top: 0, bottom: screenfulHeight(), scroller: null, listTop: 0 }));
  const measureRef = useRef(() => {});

  useLayoutEffect(() => {
    const list = listRef.current;
    const scroller = scrollingAncestor(list);
    if (!list || !scroller) return undefined;
    let frame = 0;
    const measure = () => {
      if (frame) window.cancelAnimationFrame(frame);
      frame = 0;
      const listTop = list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
      const height = scroller.clientHeight;
      const top = scroller.scrollTop - listTop;
      setView({ top, bottom: top + (height > 0 ? height : screenfulHeight()), scroller, listTop });
    };
    const schedule = () => {
      if (!frame) frame = window.requestAnimationFrame(measure);
    };
    measureRef.current = measure;
    measure();
    scroller.addEventListener('scroll', schedule, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(schedule);
    observer?.observe(scroller);
    return () => {
      measureRef.current = () => {};
      scroller.removeEventListener('scroll', schedule);
      observer?.disconnect();
      if (frame) window.cancelAnimationFrame(frame);
    };
  }, [listRef]);

  const measure = useCallback(() => measureRef.current(), []);
  return { view, measure };
}

// A smooth scroll takes a few hundred milliseconds. Steps of a fast run come far faster
// and would start a new one before the last had got anywhere, so that the row being
// played stayed for ever just out of view: a band that comes this soon after the last
// one is brought in at once.
const SMOOTH_ONLY_AFTER_MS = 500;

// Brings one band of the list into view by the shortest way when `key` changes (and when
// the list first shows it): smoothly when it is near and the last band came a while ago,
// at once when it lies more than a view away or bands follow each other fast, so that the
// rows drawn around it are there in the same frame.
export function useRevealBand({ view, measure }, band, key) {
  const lastKeyAt = useRef(-Infinity);
  useLayoutEffect(() => {
    const now = performance.now();
    const following = now - lastKeyAt.current < SMOOTH_ONLY_AFTER_MS;
    lastKeyAt.current = now;
    const { scroller, listTop } = view;
    if (!scroller || !band) return;
    const height = scroller.clientHeight;
    if (height <= 0) return;
    const target = scrollToReveal(listTop + band.top, band.height, scroller.scrollTop, height);
    if (target === null) return;
    if (following || Math.abs(target - scroller.scrollTop) > height) {
      scroller.scrollTop = target;
      measure();
    } else {
      scroller.scrollTo({ top: target, behavior: 'smooth' });
    }
    // Only a new active step moves the view; other changes of the list do not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, view.scroller]);
}
