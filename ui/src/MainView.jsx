import { useEffect, useState } from 'react';
import { invoke } from './bridge.js';

// The main window: the macro library as the native side lists it.
export default function MainView() {
  const [macros, setMacros] = useState(null);
  const [error, setError] = useState(null);

  const loadMacros = () => {
    invoke('list_macros')
      .then((list) => {
        setMacros(list);
        setError(null);
      })
      .catch((reason) => setError(String(reason)));
  };

  useEffect(loadMacros, []);

  return (
    <div className="flex h-screen flex-col">
      <header className="flex items-center justify-between border-b border-slate-700 bg-slate-800 px-4 py-2">
        <h1 className="text-sm font-semibold text-blue-300">dovrenik</h1>
        <div className="flex gap-2">
          <button
            id="reload-macros"
            className="rounded bg-slate-700 px-2 py-1 text-xs hover:bg-slate-600"
            onClick={loadMacros}
          >
            ⟳
          </button>
          <button
            id="open-mini-player"
            className="rounded bg-slate-700 px-2 py-1 text-xs hover:bg-slate-600"
            onClick={() => invoke('open_mini_player').catch((reason) => setError(String(reason)))}
          >
            ▭
          </button>
        </div>
      </header>
      <main className="flex-1 overflow-y-auto p-4">
        {error !== null && (
          <p id="macro-error" className="mb-2 text-xs text-red-400">
            {error}
          </p>
        )}
        <ul id="macro-list" data-loaded={macros !== null ? 'true' : 'false'} className="space-y-1">
          {(macros ?? []).map((macro) => (
            <li
              key={macro.id}
              data-macro-id={macro.id}
              className="flex justify-between rounded bg-slate-800 px-3 py-2 text-sm"
            >
              <span className="macro-name text-blue-200">{macro.name}</span>
              <span className="text-xs text-slate-400">{macro.event_count}</span>
            </li>
          ))}
        </ul>
      </main>
    </div>
  );
}
