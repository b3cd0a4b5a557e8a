import { describe, expect, it } from 'vitest';
import {
  SPEED_OPTIONS,
  customValueFromText,
  customValueLabel,
  passOptions,
  progressPercent,
} from '../../../src/components/run/runOptions.js';

describe('run options', () => {
  it('lists speeds and passes in both languages', () => {
    expect(SPEED_OPTIONS.map((option) => option.label)).toEqual(['×0.25', '×0.5', '×1.0', '×2.0', '×4.0']);
    expect(passOptions('ja').map((option) => option.label)).toEqual(['1回', '3回', '5回', '10回', '∞']);
    expect(passOptions('en').map((option) => [option.value, option.label])).toEqual([[1, '1×'], [3, '3×'], [5, '5×'], [10, '10×'], [0, '∞']]);
  });

  it.each([['speed', 1.5, '×1.5'], ['passes', 7, '7×']])('a custom %s of %s reads %s', (kind, value, label) =>
    expect(customValueLabel(kind, value)).toBe(label));

  it.each([['1.5', 1, 1.5], ['0', 3, 3], ['', 3, 3], ['abc', 2, 2], ['-2', 1, -2], ['2.5', 1, 2.5]])(
    'typed %j over %s gives %s', (text, former, value) => expect(customValueFromText(text, former)).toBe(value));

  it.each([[0, 0, 0], [2, 10, 30], [0, 3, 100 / 3], [9, 10, 100]])('step %i of %i fills %f %%', (current, total, percent) =>
    expect(progressPercent(current, total)).toBeCloseTo(percent));
});
