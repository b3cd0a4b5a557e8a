import { useEffect } from 'react';
import { isPlaying, isRecording, isScriptRunning } from '../../native/commands.js';

export const POLL_MS = 500;

// Asks the three run flags when shown and every 500 ms, whether or not the last round has
// answered; a round is handed to `onAnswers` only when all three answered.
export function useMiniPoll(onAnswers) {
  useEffect(() => {
    let alive = true;
    const round = () => {
      Promise.all([isRecording(), isPlaying(), isScriptRunning()])
        .then((answers) => {
          if (alive) onAnswers(answers);
        })
        .catch(() => {});
    };
    round();
    const timer = setInterval(round, POLL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
    // The poll runs for the life of the view; `onAnswers` is a state setter.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}
