import { useEffect, useState } from 'react';
import { invoke } from './bridge.js';
import { runActions, useRunState } from './runStore.js';
import { useEventWiring } from './useEventWiring.js';
import StatusStrip from './StatusStrip.jsx';

// The main window: the macro library as the native side lists it, the selection that the
// play hot key starts, and the run state that the native events drive.
export default function MainView() {
  const { macros, macrosLoaded, selectedId } = useRunState();
  const [error, setError] = useState(null);
  const [lastPrint, setLastPrint] = useState(null);
  const [portError, setPortError] = useState(null);

  const loadMacros = () => {
    runActions
      .loadList()
      .then(() => setError(null))
      .catch((reason) => setError(String(reason)));
  };

  useEffect(loadMacros, []);
  useEventWiring({ onScriptPrint: setLastPrint, onMcpPortError: setPortError });

  return (
    <div className="flex h-screen flex-col">
      {portError !== null && (
        <div className="flex items-center justify-between bg-yellow-900/80 px-4 py-1 text-xs text-yellow-200">
          <span>⚠️ {portError}</span>
          <button onClick={() => setPortError(null)}>✕</button>
        </div>
      )}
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
        <ul id="macro-list" data-loaded={macrosLoaded ? 'true' : 'false'} className="space-y-1">
          {macros.map((macro) => {
            const selected = macro.id === selectedId;
            return (
              <li
                key={macro.id}
                data-macro-id={macro.id}
                data-selected={selected ? 'true' : 'false'}
                className={`flex cursor-pointer justify-between rounded px-3 py-2 text-sm ${
                  selected ? 'bg-blue-900 ring-1 ring-blue-400' : 'bg-slate-800 hover:bg-slate-700'
                }`}
                onClick={() => runActions.selectMacro(macro.id)}
              >
                <span className="macro-name text-blue-200">{macro.name}</span>
                <span className="text-xs text-slate-400">{macro.event_count}</span>
              </li>
            );
          })}
        </ul>
      </main>
      <StatusStrip lastPrint={lastPrint} />
    </div>
  );
}
