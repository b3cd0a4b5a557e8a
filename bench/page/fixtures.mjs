// The items the page benchmarks open, the same in chromium with the fake native side and
// in the real application: recorded macros and realistic scripts of a given size.

// A recording-like mix: runs of pointer moves between clicks and key presses.
export function recordedSteps(count) {
  const steps = [];
  for (let i = 0; steps.length < count; i += 1) {
    const phase = i % 12;
    if (phase < 6) steps.push({ type: 'mouse_move', delay: 8, x: (i * 7) % 1920, y: (i * 3) % 1080 });
    else if (phase === 6) steps.push({ type: 'mouse_down', delay: 40, button: 'left' });
    else if (phase === 7) steps.push({ type: 'mouse_up', delay: 60, button: 'left' });
    else if (phase === 8) steps.push({ type: 'key_down', delay: 90, vk: 65 + (i % 26) });
    else if (phase === 9) steps.push({ type: 'key_up', delay: 30, vk: 65 + (i % 26) });
    else steps.push({ type: 'wait', delay: 250 });
  }
  return steps;
}

// A realistic script of exactly `bytes` bytes: statements, blocks, comments, Japanese text.
// Its first line is "# benchmark {seed}".
export function scriptOfSize(bytes, seed) {
  const lines = [`# benchmark ${seed}`, 'LOOP 3', '  KEY TAB', '  WAIT 100', 'END', 'SET x 3.5',
    'IF $x >= 10 # big', '  TYPE こんにちは', 'ENDIF', 'MOUSE_MOVE 640 400', 'CLICK left'];
  // The size is counted as the text grows: measuring the whole text after every line
  // would take minutes for half a megabyte.
  let text = '';
  let size = 0;
  for (let i = 0; size < bytes - 64; i += 1) {
    const line = `${lines[i % lines.length]}\n`;
    text += line;
    size += Buffer.byteLength(line);
  }
  return text + '#'.repeat(bytes - size);
}
