// Values that may come faster than the screen draws (a fast run's progress): only the
// latest is applied, once per animation frame, so a burst costs one render a frame and
// what is drawn is never more than a frame old. `cancel` drops a value still waiting, for
// when the run's end has been applied and a late value must not bring it back.
export function latestPerFrame(apply, frames = window) {
  let waiting = null;
  let frame = 0;
  return {
    push(value) {
      waiting = { value };
      if (frame) return;
      frame = frames.requestAnimationFrame(() => {
        frame = 0;
        const { value: latest } = waiting;
        waiting = null;
        apply(latest);
      });
    },
    cancel() {
      if (frame) frames.cancelAnimationFrame(frame);
      frame = 0;
      waiting = null;
    },
  };
}
