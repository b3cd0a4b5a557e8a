import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useLangStore } from '../../../src/i18n/useLangStore.js';
import ItemHeader from '../../../src/components/macro/ItemHeader.jsx';

beforeEach(() => useLangStore.setState({ lang: 'en' }));
afterEach(cleanup);

function renderHeader(props = {}) {
  const handlers = { onNameSave: vi.fn(), onDescSave: vi.fn() };
  const all = { name: 'Login', description: 'old', accentColor: 'purple', height: 96, ...handlers, ...props };
  const utils = render(<ItemHeader {...all} />);
  return { ...utils, ...handlers, rerender: (next) => utils.rerender(<ItemHeader {...all} {...next} />) };
}

const leave = (field, value) => {
  fireEvent.change(field, { target: { value } });
  fireEvent.blur(field);
};

describe('ItemHeader', () => {
  it.each([
    ['a changed name, trimmed', '  Logout ', ['Logout']],
    ['an unchanged name', 'Login', null],
    ['an empty name', '   ', null],
  ])('saves %s on leaving the field', (_case, typed, saved) => {
    const header = renderHeader();
    leave(screen.getByLabelText('name'), typed);
    if (saved) expect(header.onNameSave).toHaveBeenCalledWith(...saved);
    else expect(header.onNameSave).not.toHaveBeenCalled();
    expect(screen.getByLabelText('name').value).toBe(typed);
  });

  it('saves the description as typed, an empty one too, and not an unchanged one', () => {
    const header = renderHeader();
    const description = screen.getByLabelText('description');
    expect(description.placeholder).toBe('Add a description…');
    leave(description, 'old');
    expect(header.onDescSave).not.toHaveBeenCalled();
    leave(description, '');
    expect(header.onDescSave).toHaveBeenCalledWith('');
  });

  it('takes new values given to it, and leaves the name field on Enter', () => {
    const header = renderHeader();
    const name = screen.getByLabelText('name');
    fireEvent.change(name, { target: { value: 'typed' } });
    header.rerender({ name: 'Renamed', description: 'new' });
    expect(name.value).toBe('Renamed');
    expect(screen.getByLabelText('description').value).toBe('new');
    expect(screen.getByTestId('item-header').style.height).toBe('96px');
    name.focus();
    fireEvent.keyDown(name, { key: 'Enter' });
    expect(document.activeElement).not.toBe(name);
  });
});
