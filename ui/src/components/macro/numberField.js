// Number fields of the step forms: the number of the text, 0 for an empty field. Values
// outside a field's bounds are kept as typed; the command decides what it takes.
export function numberOfText(text) {
  if (text === '' || text === '-') return 0;
  const number = Number(text);
  return Number.isNaN(number) ? 0 : number;
}

// Why a number field's text cannot become its step's value: { key, values } of the text
// that says so, or null. A step holds whole numbers within the field's bounds; an empty
// field counts as 0.
/**
 * @param {string} text
 * @param {string} label
 * @param {{ min?: number, max?: number }} [bounds]
 */
export function numberFieldRefusal(text, label, { min, max } = {}) {
  const number = numberOfText(text);
  if (!Number.isInteger(number)) return { key: 'step.whole_number', values: { label } };
  if ((min !== undefined && number < min) || (max !== undefined && number > max)) {
    return max === undefined
      ? { key: 'step.at_least', values: { label, min } }
      : { key: 'step.in_range', values: { label, min, max } };
  }
  return null;
}

// The first refusal among `fields`: [text, label, bounds] each.
export function firstFieldRefusal(fields) {
  for (const [text, label, bounds] of fields) {
    const refusal = numberFieldRefusal(text, label, bounds);
    if (refusal) return refusal;
  }
  return null;
}
