import { keyLabel } from './keyTable.js';

const BUTTON_TEXT_KEYS = { left: 'event.left', right: 'event.right', middle: 'event.middle' };

export const BUTTON_CHOICES = Object.freeze(['left', 'right', 'middle']);

export function buttonText(t, button) {
  return t(BUTTON_TEXT_KEYS[button] ?? 'event.left');
}

// How one step reads in its row: icon, label, optional second label, colour of its dot.
/** @param {import('../../native/generated/types.js').MacroEvent} step */
export function stepDisplay(step, t) {
  switch (step.type) {
    case 'key_down':
      return { icon: '⌨', label: `↓ ${keyLabel(step.vk)}`, dot: 'bg-green-500' };
    case 'key_up':
      return { icon: '⌨', label: `↑ ${keyLabel(step.vk)}`, dot: 'bg-green-300' };
    case 'mouse_move':
      return { icon: '🖱', label: t('step.move_label'), detail: `(${step.x}, ${step.y})`, dot: 'bg-sky-300' };
    case 'mouse_down':
      return { icon: '🖱', label: `↓ ${buttonText(t, step.button)}`, dot: 'bg-blue-500' };
    case 'mouse_up':
      return { icon: '🖱', label: `↑ ${buttonText(t, step.button)}`, dot: 'bg-blue-300' };
    case 'scroll':
      return {
        icon: '🖱',
        label: t('step.scroll_label'),
        detail: `Δ(${step.delta_x},${step.delta_y})`,
        dot: 'bg-purple-300',
      };
    default:
      return { icon: '⏳', label: t('step.wait_label'), dot: 'bg-yellow-400' };
  }
}
