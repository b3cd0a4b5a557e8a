import { useEffect, useRef, useState } from 'react';
import { useAppStore } from '../../store/useAppStore.js';
import { useTexts } from '../../i18n/useTexts.js';
import OptionPicker from './OptionPicker.jsx';
import RunProgressBar from './RunProgressBar.jsx';
import { SPEED_OPTIONS, passOptions } from './runOptions.js';
import { errorText, logFailure } from '../shared/failures.js';

const DONE_MARK_MS = 3000;

// Every label keeps one line: where the bar is too narrow a label ends in an ellipsis and
// its whole text is the tooltip.
const BUTTON =
  'truncate whitespace-nowrap rounded px-3 py-1 text-sm font-medium disabled:cursor-not-allowed disabled:opacity-40';
const COLOURS = {
  green: 'bg-green-600 text-white hover:bg-green-500',
  purple: 'bg-purple-600 text-white hover:bg-purple-500',
  yellow: 'bg-yellow-500 text-slate-900 hover:bg-yellow-400',
  grey: 'bg-slate-600 text-white hover:bg-slate-500',
};

// Pickers survive selection and mode changes, so they live outside the mode branches.
function useRunOptions() {
  const [macroSpeed, setMacroSpeed] = useState(1);
  const [macroPasses, setMacroPasses] = useState(1);
  const [scriptSpeed, setScriptSpeed] = useState(1);
  const [scriptPasses, setScriptPasses] = useState(1);
  return {
    macro: { speed: macroSpeed, passes: macroPasses, setSpeed: setMacroSpeed, setPasses: setMacroPasses },
    script: { speed: scriptSpeed, passes: scriptPasses, setSpeed: setScriptSpeed, setPasses: setScriptPasses },
  };
}

// The done mark: 3 s after each end of a script run that finished or was stopped, never
// after one that a failure ended. A Stop click clears the running flag before the run's
// end is told; an end told as a failure then takes the mark away again.
function useDoneMark(isScriptRunning, scriptEnd) {
  const [done, setDone] = useState(false);
  const seen = useRef({ isScriptRunning, scriptEnd });
  const timer = useRef(/** @type {ReturnType<typeof setTimeout> | undefined} */ (undefined));
  useEffect(() => {
    const before = seen.current;
    seen.current = { isScriptRunning, scriptEnd };
    const failed = scriptEnd !== before.scriptEnd && scriptEnd?.status === 'error';
    const ended = before.isScriptRunning && !isScriptRunning;
    if (!failed && !ended) return;
    clearTimeout(timer.current);
    setDone(!failed);
    if (!failed) timer.current = setTimeout(() => setDone(false), DONE_MARK_MS);
  }, [isScriptRunning, scriptEnd]);
  useEffect(() => () => clearTimeout(timer.current), []);
  return done;
}

/** @param {{ colour: string, pulse?: boolean }} props */
function StatusDot({ colour, pulse }) {
  return <span className={`inline-block h-2 w-2 shrink-0 rounded-full ${colour} ${pulse ? 'animate-pulse' : ''}`} />;
}

// The bar above the main panel: start, pause, resume and stop the selected item's run,
// with its progress, the reason the last start failed and the history toggle.
export default function RunHeader({ showHistory, onToggleHistory }) {
  const { t, lang } = useTexts();
  const state = useAppStore();
  const options = useRunOptions();
  const [error, setError] = useState(null);
  const starting = useRef(false);
  // From a click on Play or Run until the next single click: the Pause button takes
  // Play's place under the pointer, and the rest of a double click belongs to the start.
  const startClicked = useRef(false);
  const done = useDoneMark(state.isScriptRunning, state.scriptEnd);

  const { isPlaying, isScriptRunning } = state;
  useEffect(() => {
    if (isPlaying || isScriptRunning) setError(null);
  }, [isPlaying, isScriptRunning]);

  const scriptMode = state.selectionType === 'script';
  const running = scriptMode ? state.isScriptRunning : state.isPlaying;
  const paused = scriptMode ? state.isScriptPaused : state.isPaused;
  const playKey = state.settings.play_hotkey;
  const pauseKey = state.settings.pause_hotkey;
  const mode = scriptMode ? options.script : options.macro;

  const start = async () => {
    if (starting.current) return;
    starting.current = true;
    setError(null);
    try {
      if (scriptMode) await state.runScript(mode.speed, mode.passes);
      else await state.startPlayback(mode.speed, mode.passes);
    } catch (refusal) {
      setError(errorText(refusal));
    } finally {
      starting.current = false;
    }
  };
  const logged = (name, action) => () => action().catch(logFailure(name));

  if (running) {
    const { scriptProgress, playbackProgress } = state;
    const colour = scriptMode ? 'purple' : 'green';
    const togglePause = scriptMode
      ? logged(paused ? 'resumeScript' : 'pauseScript', paused ? state.resumeScript : state.pauseScript)
      : logged(paused ? 'resumePlayback' : 'pausePlayback', paused ? state.resumePlayback : state.pausePlayback);
    const onPause = (event) => {
      if (event.detail > 1 && startClicked.current) return;
      startClicked.current = false;
      togglePause();
    };
    let status;
    if (paused) {
      status = (
        <>
          <StatusDot colour="bg-yellow-400" />
          <span className="truncate whitespace-nowrap text-sm text-yellow-300">{t('play.paused')}</span>
        </>
      );
    } else if (scriptMode) {
      status = (
        <>
          <StatusDot colour="bg-purple-400" pulse />
          {scriptProgress ? (
            <RunProgressBar current={scriptProgress.step} total={scriptProgress.total} color="purple" />
          ) : (
            <span className="truncate whitespace-nowrap text-sm text-purple-300">{t('play.running')}</span>
          )}
        </>
      );
    } else if (playbackProgress) {
      status = <RunProgressBar current={playbackProgress.step_index} total={playbackProgress.total} color="green" />;
    } else {
      status = (
        <>
          <StatusDot colour="bg-green-400" pulse />
          <span className="truncate whitespace-nowrap text-sm text-green-300">{t('play.running')}</span>
        </>
      );
    }
    return (
      <Bar>
        <button
          type="button"
          onClick={onPause}
          title={t(paused ? 'play.resume' : 'play.pause', { key: pauseKey })}
          className={`${BUTTON} min-w-0 ${COLOURS[paused ? colour : 'yellow']}`}
        >
          {t(paused ? 'play.resume' : 'play.pause', { key: pauseKey })}
        </button>
        <button
          type="button"
          onClick={() => (scriptMode ? state.stopScript() : state.stopPlayback())}
          title={t('play.stop', { key: playKey })}
          className={`${BUTTON} min-w-0 ${COLOURS.grey}`}
        >
          {t('play.stop', { key: playKey })}
        </button>
        <div className="flex min-w-0 flex-1 items-center gap-2">{status}</div>
      </Bar>
    );
  }

  const disabled = scriptMode ? state.selectedScriptId === null : state.isRecording || state.selectedId === null;
  return (
    <Bar>
      <button
        type="button"
        disabled={disabled}
        onClick={() => {
          startClicked.current = true;
          start();
        }}
        title={t(scriptMode ? 'play.execute' : 'play.start', { key: playKey })}
        className={`${BUTTON} shrink-0 ${COLOURS[scriptMode ? 'purple' : 'green']}`}
      >
        {t(scriptMode ? 'play.execute' : 'play.start', { key: playKey })}
      </button>
      <OptionPicker label={t('play.speed')} kind="speed" value={mode.speed} onChange={mode.setSpeed} options={SPEED_OPTIONS} />
      <OptionPicker label={t('play.loop')} kind="passes" value={mode.passes} onChange={mode.setPasses} options={passOptions(lang)} />
      {scriptMode && done && (
        <span title={t('play.done')} className="min-w-0 truncate whitespace-nowrap text-sm text-green-400">
          ✓ {t('play.done')}
        </span>
      )}
      {error !== null && (
        <span data-testid="run-error" title={error} className="min-w-0 max-w-[200px] truncate whitespace-nowrap text-xs text-red-400">
          {error}
        </span>
      )}
      <div className="flex-1" />
      <button
        type="button"
        aria-pressed={showHistory}
        onClick={onToggleHistory}
        title={t('play.history')}
        className={`min-w-[2rem] truncate whitespace-nowrap rounded px-2 py-1 text-xs ${showHistory ? 'bg-slate-600 text-white' : 'text-slate-300 hover:bg-slate-700'}`}
      >
        {t('play.history')}
      </button>
    </Bar>
  );
}

function Bar({ children }) {
  return (
    <div data-testid="run-header" className="run-header flex min-h-[48px] min-w-0 shrink-0 items-center gap-2 overflow-hidden border-b border-slate-800 bg-slate-900 px-3">
      {children}
    </div>
  );
}
