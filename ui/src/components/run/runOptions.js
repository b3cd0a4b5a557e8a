// The speed and pass choices of the run controls, and the labels they show.

export const SPEED_OPTIONS = Object.freeze([
  { value: 0.25, label: '×0.25' },
  { value: 0.5, label: '×0.5' },
  { value: 1, label: '×1.0' },
  { value: 2, label: '×2.0' },
  { value: 4, label: '×4.0' },
]);

const PASS_VALUES = [1, 3, 5, 10];

// 0 passes means "until stopped".
export function passOptions(lang) {
  const suffix = lang === 'ja' ? '回' : '×';
  return [...PASS_VALUES.map((value) => ({ value, label: `${value}${suffix}` })), { value: 0, label: '∞' }];
}

// The entry shown for a value that is none of the options.
export function customValueLabel(kind, value) {
  return kind === 'speed' ? `×${value}` : `${value}×`;
}

// What a typed custom value becomes: the number typed, or the former value when the
// text is no number or zero.
export function customValueFromText(text, former) {
  const number = Number(text);
  if (text.trim() === '' || Number.isNaN(number) || number === 0) return former;
  return number;
}

// Width of a progress fill in percent: the step being run counts as begun.
export function progressPercent(current, total) {
  if (!total) return 0;
  return ((current + 1) / total) * 100;
}
