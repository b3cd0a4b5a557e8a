import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach, vi } from 'vitest';

// Bounds on a hang, not on speed: beside a full machine a component test that takes half
// a second alone may take many. waitFor and the find queries wait for a state.
vi.setConfig({ testTimeout: 120000, hookTimeout: 120000 });
configure({ asyncUtilTimeout: 60000 });

afterEach(() => {
  cleanup();
  window.localStorage.clear();
  delete window.__dovrenik;
});

// jsdom has no PointerEvent; a mouse event with the pointer's id serves the handlers.
if (typeof window.PointerEvent === 'undefined') {
  class PointerEvent extends MouseEvent {
    constructor(type, init = {}) {
      super(type, init);
      this.pointerId = init.pointerId ?? 1;
    }
  }
  window.PointerEvent = PointerEvent;
}
