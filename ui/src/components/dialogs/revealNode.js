// A ref callback that brings its element into view when it is mounted: a refusal shown
// in a scrolled panel must not sit out of sight. Give the element its text as key, so
// that each new text comes into view once.
export const revealNode = (node) => node?.scrollIntoView?.({ block: 'nearest' });
