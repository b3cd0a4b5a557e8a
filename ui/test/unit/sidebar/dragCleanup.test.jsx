import { fireEvent, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { macro, renderSidebar, rowNames, rowOf } from './sidebarTestKit.jsx';

// The layout-free part of a drag: the floating copy and the dimmed row come and go. The
// drop itself needs a layout and is tested in the browser.
const floatingCopies = () => [...document.body.children].filter((element) => element.dataset.itemId);
const pressGrip = (name, init = {}) =>
  fireEvent.pointerDown(rowOf(name).querySelector('span[title="Drag to reorder"]'), {
    button: 0,
    pointerId: 7,
    clientY: 10,
    ...init,
  });

describe('drag clean-up', () => {
  it('removes the copy and restores the row on pointer cancel, without reordering', async () => {
    await renderSidebar({ macros: [macro('a'), macro('b')] });
    pressGrip('a');
    expect(floatingCopies()).toHaveLength(1);
    expect(rowOf('a').style.opacity).toBe('0.3');
    fireEvent.pointerCancel(window, { pointerId: 7 });
    expect(floatingCopies()).toHaveLength(0);
    expect(rowOf('a').style.opacity).toBe('');
    expect(rowNames()).toEqual(['b', 'a']);
  });

  it('removes the copy when the sidebar unmounts in mid-drag', async () => {
    const { unmount } = await renderSidebar({ macros: [macro('a')] });
    pressGrip('a');
    expect(floatingCopies()).toHaveLength(1);
    unmount();
    expect(floatingCopies()).toHaveLength(0);
  });

  it('starts nothing with another button, another pointer leaves it alone', async () => {
    await renderSidebar({ macros: [macro('a')] });
    pressGrip('a', { button: 2 });
    expect(floatingCopies()).toHaveLength(0);
    pressGrip('a');
    fireEvent.pointerUp(window, { pointerId: 8 });
    expect(floatingCopies()).toHaveLength(1);
    fireEvent.pointerCancel(window, { pointerId: 7 });
    expect(floatingCopies()).toHaveLength(0);
    expect(screen.getByText('a')).toBeInTheDocument();
  });
});
