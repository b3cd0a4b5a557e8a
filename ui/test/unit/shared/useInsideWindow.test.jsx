import { render } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { dropDownTop, placeWithin, useInsideWindow } from '../../../src/components/shared/useInsideWindow.js';

describe('menu placement', () => {
  it.each([
    ['fits', 100, 50, 4, 696, 100],
    ['crosses the right edge', 680, 176, 4, 696, 520],
    ['crosses the left edge', -30, 176, 4, 696, 4],
    ['wider than the room: the left edge wins', 10, 800, 4, 696, 4],
  ])('%s', (_, start, size, low, high, placed) => expect(placeWithin(start, size, low, high)).toBe(placed));

  it.each([
    ['room below', { top: 100, bottom: 120 }, 200, 500, 124],
    ['no room below, room above', { top: 400, bottom: 420 }, 200, 500, 196],
    ['room on neither side: as low as it fits', { top: 150, bottom: 170 }, 300, 500, 174],
    ['taller than the window', { top: 150, bottom: 170 }, 600, 500, 4],
  ])('%s', (_, anchor, height, windowHeight, top) => expect(dropDownTop(anchor, height, windowHeight)).toBe(top));
});

function Menu({ width, height }) {
  const ref = useRef(null);
  useInsideWindow(ref, 'k');
  return (
    <div data-testid="anchor">
      <div ref={ref} data-testid="menu" data-width={width} data-height={height} />
    </div>
  );
}

describe('a menu in a narrow sidebar', () => {
  afterEach(() => vi.restoreAllMocks());

  // The sidebar at 160 px: a row's ⋯ button near the sidebar's right edge, a menu of
  // 176 px. Right-aligned to the button it would start left of the window.
  it.each([
    ['at the left edge of the window', { left: 130, right: 150, top: 40, bottom: 60 }, 4, 64],
    ['at the bottom of the window', { left: 600, right: 640, top: 470, bottom: 490 }, 464, 326],
  ])('lies wholly inside the window %s', (_, anchor, left, top) => {
    vi.spyOn(window, 'innerWidth', 'get').mockReturnValue(700);
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(500);
    vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockImplementation(function width() {
      return Number(this.dataset.width ?? 0);
    });
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function height() {
      return Number(this.dataset.height ?? 0);
    });
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function box() {
      return this.dataset.testid === 'anchor' ? { ...anchor, width: anchor.right - anchor.left, height: 20 } : {};
    });
    const view = render(<Menu width={176} height={140} />);
    const menu = view.getByTestId('menu');
    expect([menu.style.left, menu.style.top]).toEqual([`${left}px`, `${top}px`]);
    expect(menu.style.maxWidth).toBe('692px');
    expect(menu.style.maxHeight).toBe('492px');
  });
});
