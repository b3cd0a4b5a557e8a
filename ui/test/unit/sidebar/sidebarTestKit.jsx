import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import Sidebar from '../../../src/components/sidebar/Sidebar.jsx';
import { createFakeNative } from '../../../src/testing/fakeNative.js';
import { INITIAL_STATE, useAppStore } from '../../../src/store/useAppStore.js';
import { useLangStore } from '../../../src/i18n/useLangStore.js';

// A macro or script of the fake library: ids are valid UUIDs the fake accepts.
let counter = 0;
export function uuid() {
  counter += 1;
  return `aaaaaaaa-0000-4000-8000-${String(counter).padStart(12, '0')}`;
}
export const macro = (name, folder = null, events = 0) => ({
  id: uuid(),
  name,
  folder,
  events: Array.from({ length: events }, () => ({ type: 'wait', delay: 1 })),
});
export const script = (name, folder = null) => ({ id: uuid(), name, folder, content: '' });

// The sidebar over the fake native side, with the lists loaded as the page shell does.
// Seeded items are listed newest last-seeded first.
export async function renderSidebar({ macros = [], scripts = [], lang = 'en', seenFirstRun = true } = {}) {
  if (seenFirstRun) {
    for (const key of ['dovrenik_help_seen', 'dovrenik_onboarding_v1', 'dovrenik_platform_setup_v1']) {
      window.localStorage.setItem(key, '1');
    }
  }
  const fake = createFakeNative({ seed: { macros, scripts } });
  fake.install(window, 'main');
  useAppStore.setState(INITIAL_STATE);
  useLangStore.setState({ lang });
  const user = userEvent.setup();
  const view = render(<Sidebar />);
  await act(async () => {
    await useAppStore.getState().loadList();
    await useAppStore.getState().loadScriptList();
  });
  return { fake, user, ...view };
}

// The row of the list (not a floating drag copy) that shows `name`.
export function rowOf(name) {
  const list = screen.getByTestId('library-rows');
  return within(list).getByText(name, { selector: 'span' }).closest('[data-item-id]');
}

export function rowNames() {
  return [...document.querySelectorAll('[data-item-id]')].map(
    (row) => row.querySelector('span.truncate')?.textContent ?? row.querySelector('input')?.value,
  );
}

export async function openItemMenu(user, name) {
  await user.click(within(rowOf(name)).getByTitle('Menu'));
  return screen.getByTestId('item-menu');
}

// Lets the fake answer and the store settle.
export async function settle() {
  await act(async () => {
    for (let round = 0; round < 5; round += 1) await new Promise((resolve) => setTimeout(resolve, 0));
  });
}
