import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import ScriptRunView from '../../../src/components/script/ScriptRunView.jsx';

const originalScroll = Element.prototype.scrollIntoView;
afterEach(() => {
  cleanup();
  Element.prototype.scrollIntoView = originalScroll;
});

const DEMO = '# demo\n\nWAIT 100\nLOOP 3\n  KEY TAB\n  WAIT 100\nEND\nPRINT done';

describe('ScriptRunView', () => {
  it('shows the text unchanged, marks the running statement and follows it into view', () => {
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    const view = render(<ScriptRunView content={DEMO} progress={{ step: 1, total: 3 }} />);
    const lines = [...screen.getByTestId('script-run-view').children].map((line) => line.textContent);
    expect(lines).toEqual(['# demo', ' ', 'WAIT 100', 'LOOP 3', '  KEY TAB', '  WAIT 100', 'END', 'PRINT done']);
    const marked = () => screen.getByTestId('script-run-view').querySelectorAll('[data-marked]');
    expect([...marked()].map((line) => line.textContent)).toEqual(['LOOP 3']);
    expect(scrolled).toHaveBeenLastCalledWith({ block: 'nearest', behavior: 'smooth' });
    scrolled.mockClear();
    view.rerender(<ScriptRunView content={DEMO} progress={{ step: 1, total: 3 }} />);
    expect(scrolled).not.toHaveBeenCalled();
    view.rerender(<ScriptRunView content={DEMO} progress={{ step: 2, total: 3 }} />);
    expect([...marked()].map((line) => line.textContent)).toEqual(['PRINT done']);
    view.rerender(<ScriptRunView content={DEMO} progress={{ step: 9, total: 3 }} />);
    expect(marked()).toHaveLength(0);
  });
});
