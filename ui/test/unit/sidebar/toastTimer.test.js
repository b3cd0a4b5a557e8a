import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createToastTimer } from '../../../src/components/sidebar/toastTimer.js';

describe('toast timer', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('clears a text after 3 s, and a new text gets its full 3 s', () => {
    const texts = [];
    const toast = createToastTimer((text) => texts.push(text));
    toast.show('first');
    vi.advanceTimersByTime(2999);
    expect(texts).toEqual(['first']);
    toast.show('second');
    vi.advanceTimersByTime(2999);
    expect(texts).toEqual(['first', 'second']);
    vi.advanceTimersByTime(1);
    expect(texts).toEqual(['first', 'second', null]);
    vi.advanceTimersByTime(10000);
    expect(texts).toEqual(['first', 'second', null]);
  });

  it('keeps a lasting text until dismissed or replaced by one that times out', () => {
    const texts = [];
    const toast = createToastTimer((text, lasting) => texts.push([text, lasting]));
    toast.show('error', { lasting: true });
    vi.advanceTimersByTime(60000);
    expect(texts).toEqual([['error', true]]);
    toast.dismiss();
    toast.show('done');
    vi.advanceTimersByTime(3000);
    expect(texts).toEqual([['error', true], [null, undefined], ['done', false], [null, undefined]]);
  });

  it('clears nothing once cancelled', () => {
    const texts = [];
    const toast = createToastTimer((text) => texts.push(text));
    toast.show('shown');
    toast.cancel();
    vi.advanceTimersByTime(10000);
    expect(texts).toEqual(['shown']);
  });
});
