import './idleCallback.js';
import React from 'react';
import ReactDOM from 'react-dom/client';
import { flushSync } from 'react-dom';
import AppRoot from './components/shell/AppRoot.jsx';
import { loadMainWindow } from './components/shell/mainWindowLoads.js';
import { warmUpViews } from './components/shell/viewWarmup.jsx';
import { currentWindowLabel } from './native/commands.js';
import { useAppStore } from './store/useAppStore.js';
import './index.css';

// Read-only view of this window's store for the tests and benchmarks that drive the real
// application from outside.
Object.defineProperty(window, '__dovrenikInspect', {
  value: Object.freeze({ appState: () => useAppStore.getState() }),
});

// The main window asks for its lists before its first render and draws once, with them,
// instead of empty and then again: the first layout of the page is its costliest. Once
// that frame is drawn it draws what a first open of a macro or script needs out of sight.
const windowLabel = currentWindowLabel();
const root = ReactDOM.createRoot(document.getElementById('root'));
const show = (loaded) =>
  flushSync(() =>
    root.render(
      <React.StrictMode>
        <AppRoot windowLabel={windowLabel} loaded={loaded} />
      </React.StrictMode>,
    ),
  );
if (windowLabel === 'mini_player') show(false);
else {
  loadMainWindow(useAppStore.getState()).then(() => {
    show(true);
    requestAnimationFrame(() => setTimeout(warmUpViews, 0));
  });
}
