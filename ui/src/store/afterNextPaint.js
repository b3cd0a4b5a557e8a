// Runs work once the next frame has been painted, in the order of the calls, so that a
// keystroke's frame is not held up by what can wait until after it. A frame that does not
// come (a hidden window draws none) holds nothing up for long.
const FALLBACK_MS = 50;
const pending = [];
let scheduled = false;
let channel = null;

function flush() {
  scheduled = false;
  const due = pending.splice(0);
  due.forEach((work) => work());
}

export function afterNextPaint(work) {
  pending.push(work);
  if (scheduled) return;
  scheduled = true;
  channel ??= new MessageChannel();
  channel.port1.onmessage = () => scheduled && flush();
  const fallback = setTimeout(() => scheduled && flush(), FALLBACK_MS);
  if (typeof requestAnimationFrame !== 'function') {
    clearTimeout(fallback);
    channel.port2.postMessage(null);
    return;
  }
  // A task posted from the frame callback runs after that frame is painted.
  requestAnimationFrame(() => {
    clearTimeout(fallback);
    channel.port2.postMessage(null);
  });
}
