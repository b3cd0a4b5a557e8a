import { act, fireEvent, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import PanelResizer from '../../../src/components/shared/PanelResizer.jsx';
import { renderShell, MACRO, SCRIPT } from './shellHarness.jsx';

const sidebarWidth = (view) => view.container.querySelector('[data-slot=sidebar]').style.width;

describe('sidebar width', () => {
  it.each([[null, '224px'], ['', '224px'], ['100', '160px'], ['999', '400px'], ['300', '300px'], ['250px', '250px'], ['wide', '224px']])(
    'stored %j gives %s', async (stored, width) => {
      if (stored !== null) window.localStorage.setItem('dovrenik_sidebar_width', stored);
      const { view } = await renderShell();
      expect(sidebarWidth(view)).toBe(width);
    });

  it('dragging the handle 30 pixels right widens it by 30 and stores it; the bounds hold', async () => {
    const { view } = await renderShell();
    const handle = view.container.querySelector('[role=separator]');
    fireEvent.pointerDown(handle, { clientX: 300, buttons: 1 });
    fireEvent.pointerMove(handle, { clientX: 330, buttons: 1 });
    expect(sidebarWidth(view)).toBe('254px');
    expect(window.localStorage.getItem('dovrenik_sidebar_width')).toBe('254');
    fireEvent.pointerMove(handle, { clientX: 900, buttons: 1 });
    expect(sidebarWidth(view)).toBe('400px');
    fireEvent.pointerMove(handle, { clientX: 0, buttons: 1 });
    expect(window.localStorage.getItem('dovrenik_sidebar_width')).toBe('160');
  });
});

describe('PanelResizer', () => {
  it.each([
    ['horizontal', { clientX: 10, clientY: 0 }, { clientX: 25, clientY: 90 }, { clientX: 20, clientY: 5 }, [15, -5]],
    ['vertical', { clientX: 0, clientY: 10 }, { clientX: 90, clientY: 4 }, { clientX: 5, clientY: 14 }, [-6, 10]],
  ])('%s reports each movement since the last one while pressed', (direction, down, first, second, deltas) => {
    const onResize = vi.fn();
    const view = render(<PanelResizer direction={direction} onResize={onResize} />);
    const handle = view.container.firstChild;
    fireEvent.pointerMove(handle, { ...first, buttons: 0 });
    fireEvent.pointerDown(handle, { ...down, buttons: 1 });
    fireEvent.pointerMove(handle, { ...first, buttons: 1 });
    fireEvent.pointerMove(handle, { ...second, buttons: 1 });
    fireEvent.pointerMove(handle, { ...down, buttons: 0 });
    expect(onResize.mock.calls.map(([delta]) => delta)).toEqual(deltas);
    expect(handle.className).toContain(direction === 'vertical' ? 'cursor-row-resize' : 'cursor-col-resize');
  });
});

describe('history and main panel', () => {
  it('the header toggles the history; choosing another item leaves it', async () => {
    const { store, view } = await renderShell();
    const historyButton = () => view.getByRole('button', { name: /履歴|History/ });
    const pressed = () => historyButton().getAttribute('aria-pressed');
    const historyShown = () => view.queryByTestId('history-view') !== null;
    expect(historyShown()).toBe(false);
    fireEvent.click(historyButton());
    expect(pressed()).toBe('true');
    expect(historyShown()).toBe(true);
    await act(() => store.getState().selectMacro(MACRO));
    expect(pressed()).toBe('false');
    expect(historyShown()).toBe(false);
    fireEvent.click(historyButton());
    await act(() => store.getState().selectScript(SCRIPT));
    expect(pressed()).toBe('false');
  });
});
