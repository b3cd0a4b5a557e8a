// Renders the page shell against the fake native side, with the main panel replaced by a
// probe that keeps the properties it was given.
import { act, render } from '@testing-library/react';
import { vi } from 'vitest';
import AppRoot from '../../../src/components/shell/AppRoot.jsx';
import { MAIN_EVENTS } from '../../../src/components/shell/eventTable.js';
import { createFakeNative } from '../../../src/testing/fakeNative.js';
import { resetAppStore, useAppStore } from '../../../src/store/useAppStore.js';

export const slotProps = new Map();

// The main panel is a view of its own; the shell tests only see what it is given.
vi.mock('../../../src/components/script/MainPanel.jsx', () => ({
  default: (props) => {
    slotProps.set('main-panel', props);
    return <div data-slot="main-panel" />;
  },
}));

export const MACRO = '00000000-0000-4000-8000-0000000000a1';
export const SCRIPT = '00000000-0000-4000-8000-0000000000b1';
export const SEED = {
  macros: [{ id: MACRO, name: 'listed macro', events: [{ type: 'wait', delay: 1 }] }],
  scripts: [{ id: SCRIPT, name: 'listed script', content: 'WAIT 1' }],
};

// Lets pending answers, and the events the fake sends after them, arrive.
export const flush = () =>
  act(async () => {
    for (let round = 0; round < 3; round += 1) await new Promise((resolve) => setTimeout(resolve, 0));
  });

export async function renderShell({ label = 'main', seed = SEED, fake = createFakeNative({ seed }) } = {}) {
  resetAppStore();
  slotProps.clear();
  fake.install(window, label);
  const view = render(<AppRoot windowLabel={label} />);
  if (label === 'main') {
    await vi.waitFor(() => {
      if (fake.registrations.length < MAIN_EVENTS.length) throw new Error('listeners not registered yet');
    }, { timeout: 60000 });
  }
  await flush();
  return { fake, view, store: useAppStore };
}
