// The toast line: one text at a time, cleared 3 s after it was shown. A new text cancels
// the running timer, so it always gets its full time. A lasting text (an error, which
// must be read to the end) stays until it is dismissed or replaced.
export const TOAST_DURATION_MS = 3000;

export function createToastTimer(setText, durationMs = TOAST_DURATION_MS) {
  let timer = null;
  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    show(text, { lasting = false } = {}) {
      cancel();
      setText(text, lasting);
      if (lasting) return;
      timer = setTimeout(() => {
        timer = null;
        setText(null);
      }, durationMs);
    },
    dismiss() {
      cancel();
      setText(null);
    },
    cancel,
  };
}
