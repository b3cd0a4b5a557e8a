import React from 'react';
import ReactDOM from 'react-dom/client';
import AppRoot from './components/shell/AppRoot.jsx';
import { currentWindowLabel } from './native/commands.js';
import { useAppStore } from './store/useAppStore.js';
import './index.css';

// Read-only view of this window's store for the tests and benchmarks that drive the real
// application from outside.
Object.defineProperty(window, '__dovrenikInspect', {
  value: Object.freeze({ appState: () => useAppStore.getState() }),
});

ReactDOM.createRoot(document.getElementById('root')).render(
  <React.StrictMode>
    <AppRoot windowLabel={currentWindowLabel()} />
  </React.StrictMode>,
);
