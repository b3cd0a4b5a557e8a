import { describe, expect, it } from 'vitest';
import { FALLBACK_VIEWPORT_PX, OVERSCAN_ROWS, ROW_HEIGHT, visibleRange } from '../../../src/components/sidebar/listWindow.js';

describe('visible rows of the windowed list', () => {
  const rowsIn = (px) => Math.ceil(px / ROW_HEIGHT);
  it.each([
    ['the top of a long list', 0, 280, 10000, { first: 0, end: rowsIn(280) + OVERSCAN_ROWS }],
    ['the middle', 100 * ROW_HEIGHT + 5, 280, 10000, { first: 100 - OVERSCAN_ROWS, end: 100 + rowsIn(285) + OVERSCAN_ROWS }],
    ['the very bottom', 10000 * ROW_HEIGHT - 280, 280, 10000, { first: 9990 - OVERSCAN_ROWS, end: 10000 }],
    ['a list shorter than the view', 0, 280, 3, { first: 0, end: 3 }],
    ['an empty list', 0, 280, 0, { first: 0, end: 0 }],
    ['no layout yet', 0, 0, 10000, { first: 0, end: rowsIn(FALLBACK_VIEWPORT_PX) + OVERSCAN_ROWS }],
    ['a scroll position past a list that shrank', 5000 * ROW_HEIGHT, 280, 30, { first: 20 - OVERSCAN_ROWS, end: 30 }],
    ['a scroll position past a list shorter than the view', 5000 * ROW_HEIGHT, 280, 3, { first: 0, end: 3 }],
  ])('%s', (_, scrollTop, height, count, expected) => {
    expect(visibleRange(scrollTop, height, count)).toEqual(expected);
  });
});
