import { keyCodeOfName } from './keyTable.js';
import { numberOfText } from './numberField.js';

export const STEP_KINDS = Object.freeze(['wait', 'key_down', 'key_up', 'mouse_move', 'mouse_down', 'mouse_up']);

// Number fields hold their text as typed; it becomes a number only when the step is made.
/** @typedef {{ kind: string, delay: string, x: string, y: string, key: string, button: string }} StepForm */
/** @type {Readonly<StepForm>} */
export const INITIAL_FORM = Object.freeze({ kind: 'wait', delay: '0', x: '0', y: '0', key: 'A', button: 'left' });

// The step the form's values make, or null for a key name the table lacks.
export function stepFromForm(form) {
  const { kind } = form;
  const delay = numberOfText(form.delay);
  switch (kind) {
    case 'key_down':
    case 'key_up': {
      const vk = keyCodeOfName(form.key);
      return vk === null ? null : { type: kind, delay, vk };
    }
    case 'mouse_move':
      return { type: kind, delay, x: numberOfText(form.x), y: numberOfText(form.y) };
    case 'mouse_down':
    case 'mouse_up':
      return { type: kind, delay, button: form.button };
    default:
      return { type: 'wait', delay };
  }
}
