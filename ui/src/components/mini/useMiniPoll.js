import { useEffect, useRef } from 'react';
import { isPlaying, isRecording, isScriptRunning } from '../../native/commands.js';

export const POLL_MS = 500;

// Asks the three run flags when shown and every 500 ms, whether or not the last round has
// answered; a round is handed to `onAnswers` ([recording, playing, script]) only when all
// three answered, and a round with a failure changes nothing.
export function useMiniPoll(onAnswers) {
  const latest = useRef(onAnswers);
  latest.current = onAnswers;
  useEffect(() => {
    let alive = true;
    const round = () => {
      Promise.all([isRecording(), isPlaying(), isScriptRunning()]).then(
        (answers) => {
          if (alive) latest.current(answers);
        },
        () => {},
      );
    };
    round();
    const timer = setInterval(round, POLL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, []);
}
