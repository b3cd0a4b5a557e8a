// The toast line: one text at a time, cleared 3 s after it was shown. A new text cancels
// the running timer, so it always gets its full time.
export const TOAST_DURATION_MS = 3000;

export function createToastTimer(setText, durationMs = TOAST_DURATION_MS) {
  let timer = null;
  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    show(text) {
      cancel();
      setText(text);
      timer = setTimeout(() => {
        timer = null;
        setText(null);
      }, durationMs);
    },
    cancel,
  };
}
