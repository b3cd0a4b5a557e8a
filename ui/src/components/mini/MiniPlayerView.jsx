import { useState } from 'react';
import * as commands from '../../native/commands.js';
import { useTexts } from '../../i18n/useTexts.js';
import { MINI_PLAYER_EVENTS } from '../../native/generated/events.js';
import { useEventWiring } from '../shared/useEventWiring.js';
import {
  INITIAL_MINI_STATE,
  afterPauseToggle,
  afterPlaybackStopped,
  afterScriptStopped,
  applyPoll,
  isActive,
  isPaused,
  pauseAction,
  stateTextKey,
  stateTone,
  stopCommand,
} from './miniState.js';
import { useMiniPoll } from './useMiniPoll.js';

const TONES = {
  red: { dot: 'bg-red-500', text: 'text-red-300' },
  yellow: { dot: 'bg-yellow-400', text: 'text-yellow-300' },
  green: { dot: 'bg-green-500', text: 'text-green-300' },
  grey: { dot: 'bg-slate-500', text: 'text-slate-400' },
};
const BUTTON = 'flex h-6 w-6 shrink-0 items-center justify-center rounded text-xs text-slate-200 hover:bg-slate-700';
const ignore = () => {};

// The whole page of the small always-on-top window: what records, plays or runs, with
// pause, stop and close. It keeps its own flags, learnt by polling and from three events,
// and never touches the main window's store.
export default function MiniPlayerView() {
  const { t } = useTexts();
  const [state, setState] = useState(INITIAL_MINI_STATE);

  useMiniPoll((answers) => setState((current) => applyPoll(current, answers)));
  useEventWiring(MINI_PLAYER_EVENTS, () => ({
    playback_stopped: () => setState(afterPlaybackStopped),
    script_stopped: () => setState(afterScriptStopped),
    // Whichever window has the focus: the view only mirrors the pause the main window makes.
    pause_toggle_requested: () => setState(afterPauseToggle),
  }));

  const togglePause = async () => {
    const action = pauseAction(state);
    if (!action) return;
    try {
      await commands[action.command]();
      setState((current) => ({ ...current, [action.flag]: action.value }));
    } catch {
      // A refused pause or resume leaves the display as it was.
    }
  };
  // The flags change through the next poll and the stop events.
  const stop = () => {
    const command = stopCommand(state);
    if (command) commands[command]().catch(ignore);
  };
  // A press anywhere but on a button moves the window, whatever the mouse button.
  const onMouseDownCapture = (event) => {
    if (event.target.closest?.('button')) return;
    event.preventDefault();
    commands.startMiniPlayerDrag().catch(ignore);
  };

  const paused = isPaused(state);
  const { tone, pulse } = stateTone(state);
  const colours = TONES[tone];
  return (
    <div
      data-testid="mini-player"
      onMouseDownCapture={onMouseDownCapture}
      className="flex h-screen w-screen cursor-default select-none items-center gap-2 border border-slate-700 bg-slate-900 px-3"
    >
      <div data-testid="mini-status" className="flex min-w-0 flex-1 items-center gap-2">
        <span data-testid="mini-dot" data-tone={tone} className={`h-2 w-2 shrink-0 rounded-full ${colours.dot} ${pulse ? 'animate-pulse' : ''}`} />
        <span className={`truncate text-xs font-medium ${colours.text}`}>dovrenik — {t(stateTextKey(state))}</span>
      </div>
      {(state.playing || state.script) && (
        <button type="button" title={t(paused ? 'mini.resume' : 'mini.pause')} onClick={togglePause} className={BUTTON}>
          {paused ? '▶' : '⏸'}
        </button>
      )}
      {isActive(state) && (
        <button type="button" title={t('mini.stop')} onClick={stop} className={BUTTON}>
          ⏹
        </button>
      )}
      <button type="button" title={t('mini.close')} onClick={() => commands.closeMiniPlayer().catch(ignore)} className={BUTTON}>
        ✕
      </button>
    </div>
  );
}
