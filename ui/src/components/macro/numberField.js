// Number fields of the step forms: the number of the text, 0 for an empty field. Values
// outside a field's bounds are kept as typed; the command decides what it takes.
export function numberOfText(text) {
  if (text === '' || text === '-') return 0;
  const number = Number(text);
  return Number.isNaN(number) ? 0 : number;
}
