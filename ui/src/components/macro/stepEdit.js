import { numberOfText } from './numberField.js';

// An edit of one step: the step as it was when editing began, and the text of every
// number field touched since. Saving gives the whole step with those texts as numbers.
export const beginStepEdit = (step) => ({ step: { ...step }, texts: {} });

export const editFieldText = (edit, name) => edit.texts[name] ?? String(edit.step[name] ?? 0);

export const withFieldText = (edit, name, text) => ({ ...edit, texts: { ...edit.texts, [name]: text } });

export const withField = (edit, name, value) => ({ ...edit, step: { ...edit.step, [name]: value } });

export function editedStep(edit) {
  const numbers = Object.fromEntries(Object.entries(edit.texts).map(([name, text]) => [name, numberOfText(text)]));
  return { ...edit.step, ...numbers };
}
