import { useEffect, useRef, useState } from 'react';
import { invoke, listen } from './bridge.js';
import { miniText as t } from './miniTexts.js';

const POLL_INTERVAL_MS = 500;

// The compact view of the mini player window. It keeps its own flags, learnt by polling
// and from three events; the paused states are tracked here, not queried.
export default function MiniPlayerView() {
  const [recording, setRecording] = useState(false);
  const [playing, setPlaying] = useState(false);
  const [scriptRunning, setScriptRunning] = useState(false);
  const [playbackPaused, setPlaybackPaused] = useState(false);
  const [scriptPaused, setScriptPaused] = useState(false);
  // The playing and script values of the latest completed poll, for the event handlers.
  const lastPoll = useRef({ playing: false, script: false });

  useEffect(() => {
    let alive = true;
    const poll = () => {
      Promise.all([invoke('is_recording'), invoke('is_playing'), invoke('is_script_running')])
        .then(([isRecording, isPlaying, isScript]) => {
          if (!alive) return;
          setRecording(isRecording);
          setPlaying(isPlaying);
          setScriptRunning(isScript);
          lastPoll.current = { playing: isPlaying, script: isScript };
          if (!isPlaying) setPlaybackPaused(false);
          if (!isScript) setScriptPaused(false);
        })
        .catch(() => {});
    };
    poll();
    const timer = window.setInterval(poll, POLL_INTERVAL_MS);

    const removers = [];
    (async () => {
      const registrations = [
        ['playback_stopped', () => {
          setPlaying(false);
          setPlaybackPaused(false);
        }],
        ['script_stopped', () => {
          setScriptRunning(false);
          setScriptPaused(false);
        }],
        ['pause_toggle_requested', () => {
          if (lastPoll.current.playing) setPlaybackPaused((value) => !value);
          else if (lastPoll.current.script) setScriptPaused((value) => !value);
        }],
      ];
      for (const [name, handler] of registrations) {
        try {
          const remove = await listen(name, handler);
          if (alive) removers.push(remove);
          else remove();
        } catch {
          // Without the listener the poll still keeps the view right.
        }
      }
    })();

    return () => {
      alive = false;
      window.clearInterval(timer);
      removers.forEach((remove) => remove());
    };
  }, []);

  const active = recording || playing || scriptRunning;
  const paused = playbackPaused || scriptPaused;

  let stateKey = 'mini.idle';
  if (recording) stateKey = 'mini.recording';
  else if (playing) stateKey = playbackPaused ? 'mini.paused' : 'mini.playing';
  else if (scriptRunning) stateKey = scriptPaused ? 'mini.paused' : 'mini.running';

  let colour = 'text-slate-400';
  let dot = 'bg-slate-500';
  let pulse = false;
  if (recording) {
    colour = 'text-red-400';
    dot = 'bg-red-500';
    pulse = true;
  } else if (paused) {
    colour = 'text-yellow-400';
    dot = 'bg-yellow-400';
  } else if (active) {
    colour = 'text-green-400';
    dot = 'bg-green-500';
    pulse = true;
  }

  const togglePause = async () => {
    try {
      if (playing) {
        if (playbackPaused) {
          await invoke('resume_playback');
          setPlaybackPaused(false);
        } else {
          await invoke('pause_playback');
          setPlaybackPaused(true);
        }
      } else if (scriptRunning) {
        if (scriptPaused) {
          await invoke('resume_script');
          setScriptPaused(false);
        } else {
          await invoke('pause_script');
          setScriptPaused(true);
        }
      }
    } catch {
      // The paused display stays as it was.
    }
  };

  const stop = () => {
    let command = null;
    if (playing) command = 'stop_playback';
    else if (scriptRunning) command = 'stop_script';
    else if (recording) command = 'cancel_recording';
    if (command) invoke(command).catch(() => {});
  };

  const onMouseDownCapture = (event) => {
    if (event.target instanceof Element && event.target.closest('button')) return;
    event.preventDefault();
    invoke('start_mini_player_drag').catch(() => {});
  };

  const buttonClass =
    'flex h-6 w-6 items-center justify-center rounded text-xs text-slate-200 hover:bg-slate-700';

  return (
    <div
      id="mini-player"
      className="flex h-screen cursor-default select-none items-center gap-2 border border-slate-700 bg-slate-900 px-3"
      onMouseDownCapture={onMouseDownCapture}
    >
      <div className="flex min-w-0 flex-1 items-center gap-2">
        <span
          className={`h-2 w-2 shrink-0 rounded-full ${dot} ${pulse ? 'animate-pulse' : ''}`}
        />
        <span id="mini-state" className={`truncate text-xs font-medium ${colour}`}>
          dovrenik — {t(stateKey)}
        </span>
      </div>
      <div className="flex shrink-0 gap-1">
        {(playing || scriptRunning) && (
          <button
            className={buttonClass}
            title={paused ? t('mini.resume') : t('mini.pause')}
            onClick={togglePause}
          >
            {paused ? '▶' : '⏸'}
          </button>
        )}
        {active && (
          <button className={buttonClass} title={t('mini.stop')} onClick={stop}>
            ⏹
          </button>
        )}
        <button
          id="mini-close"
          className={buttonClass}
          title={t('mini.close')}
          onClick={() => {
            invoke('close_mini_player').catch(() => {});
          }}
        >
          ✕
        </button>
      </div>
    </div>
  );
}
