import { act, render } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createFakeNative } from '../../../src/testing/fakeNative.js';
import { resetAppStore, useAppStore } from '../../../src/store/useAppStore.js';
import { useLangStore } from '../../../src/i18n/useLangStore.js';

// Lets the fake answer and the store settle.
export async function settle() {
  await act(async () => {
    for (let round = 0; round < 6; round += 1) await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

// A dialog over the fake native side with the lists and settings loaded as the shell does.
export async function renderDialog(element, { seed = {}, lang = 'en', fake = createFakeNative({ seed }) } = {}) {
  fake.install(window, 'main');
  resetAppStore();
  useLangStore.setState({ lang });
  await act(async () => {
    const state = useAppStore.getState();
    await Promise.all([state.loadList(), state.loadScriptList(), state.loadSettings()]);
  });
  const user = userEvent.setup();
  const view = render(element);
  await settle();
  return { fake, user, view };
}

export const argsOf = (fake, name) => fake.callsOf(name).map((call) => call.args);
