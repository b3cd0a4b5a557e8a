import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import DialogFrame from '../../../src/components/dialogs/DialogFrame.jsx';

describe('the backdrop of a dialog', () => {
  // The browser sends the click of a press and release on different elements to their
  // common ancestor: a drag out of the panel clicks the backdrop.
  it.each([
    ['pressed and released on the backdrop', 'backdrop', 'backdrop', 1],
    ['a drag from a slider in the panel out onto the backdrop', 'slider', 'backdrop', 0],
    ['a drag from the backdrop into the panel', 'backdrop', 'panel', 0],
    ['pressed and released in the panel', 'panel', 'panel', 0],
  ])('%s closes it %i time(s)', (_, pressOn, clickOn, closes) => {
    const onClose = vi.fn();
    render(
      <DialogFrame testId="frame" title="Settings" onClose={onClose}>
        <input type="range" aria-label="threshold" />
      </DialogFrame>,
    );
    const places = { backdrop: screen.getByTestId('frame'), panel: screen.getByRole('dialog'), slider: screen.getByLabelText('threshold') };
    fireEvent.mouseDown(places[pressOn]);
    fireEvent.click(places[clickOn]);
    expect(onClose).toHaveBeenCalledTimes(closes);
  });

  it('a drag out of the panel does not arm the next click either', () => {
    const onClose = vi.fn();
    render(<DialogFrame testId="frame" title="Help" onClose={onClose} />);
    fireEvent.mouseDown(screen.getByRole('dialog'));
    fireEvent.click(screen.getByTestId('frame'));
    fireEvent.click(screen.getByTestId('frame'));
    expect(onClose).not.toHaveBeenCalled();
  });
});
