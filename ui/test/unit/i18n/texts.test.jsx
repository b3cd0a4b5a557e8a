import { act, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import en from '../../../src/i18n/en.js';
import ja from '../../../src/i18n/ja.js';
import { useLangStore } from '../../../src/i18n/useLangStore.js';
import { t, translate, useTexts } from '../../../src/i18n/useTexts.js';

const placeholders = (text) => [...text.matchAll(/\{([A-Za-z]+)\}/g)].map((m) => m[1]).sort();

describe('dictionaries', () => {
  it('hold the same 387 keys in the same order, every text non-empty', () => {
    expect(Object.keys(ja)).toHaveLength(387);
    expect(Object.keys(en)).toEqual(Object.keys(ja));
    for (const dictionary of [ja, en]) {
      for (const [key, text] of Object.entries(dictionary)) {
        expect(typeof text, key).toBe('string');
        expect(text.length, key).toBeGreaterThan(0);
      }
    }
  });

  it('give each key the same placeholders in both languages', () => {
    for (const key of Object.keys(ja)) {
      expect(placeholders(en[key]), key).toEqual(placeholders(ja[key]));
    }
  });

  it('quote the product and the fixed wording exactly', () => {
    const fixed = [
      ['hotkey.conflict', '「{key}」は既に「{slot}」に割り当てられています', '"{key}" is already assigned to "{slot}"'],
      ['hotkey.hint', 'ボタンをクリックしてキーを押すと変更されます。\nEscape でキャンセル。設定は即座に反映されます。',
        'Click a button and press a key to change it.\nPress Escape to cancel. Changes take effect immediately.'],
      ['help.title', 'dovrenik の使い方', 'How to Use dovrenik'],
      ['data.import_done_skipped', 'マクロ{m}件 / SCR{s}件 インポート完了 ({k}件スキップ)', 'Imported {m} macro(s) / {s} script(s) ({k} skipped)'],
      ['hotkey.play', '再生 開始/停止', 'Play Start/Stop'],
    ];
    for (const [key, japanese, english] of fixed) {
      expect(ja[key]).toBe(japanese);
      expect(en[key]).toBe(english);
    }
  });
});

describe('translate', () => {
  it.each([
    ['ja', 'common.save', undefined, '保存'],
    ['en', 'common.save', undefined, 'Save'],
    ['fr', 'common.save', undefined, 'Save'],
    ['ja', 'no.such.key', undefined, 'no.such.key'],
    ['en', 'no.such.key', { a: 1 }, 'no.such.key'],
    ['en', 'hotkey.conflict', { key: 'F9', slot: en['hotkey.play'] }, '"F9" is already assigned to "Play Start/Stop"'],
    ['ja', 'hotkey.conflict', { key: 'F9', slot: ja['hotkey.play'] }, '「F9」は既に「再生 開始/停止」に割り当てられています'],
    ['en', 'hotkey.conflict', { key: 'F9' }, '"F9" is already assigned to "{slot}"'],
    ['en', 'hotkey.mcp_token_hint', undefined, 'Add ?token={token} to the URL in your Claude Desktop config'],
    ['en', 'schedule.hours_mins', { h: 2, m: 0 }, '2h 0m'],
    ['en', 'data.export_done', { m: 3, s: 4 }, 'Exported 3 macro(s) / 4 script(s)'],
  ])('%s %s %j', (lang, key, vars, expected) => {
    expect(translate(lang, key, vars)).toBe(expected);
  });

  it('replaces in the order of the record, each on the previous result', () => {
    // The first value itself holds the second placeholder, which is then replaced too.
    expect(translate('en', 'hotkey.conflict', { key: '{slot}', slot: 'X' })).toBe('"X" is already assigned to "X"');
    // In the other order the inserted braces are not replaced again.
    expect(translate('en', 'hotkey.conflict', { slot: 'X', key: '{slot}' })).toBe('"{slot}" is already assigned to "X"');
  });
});

function Label() {
  const { t, lang } = useTexts();
  return <span data-testid="label">{`${lang}:${t('common.save')}`}</span>;
}

describe('language store', () => {
  it.each([
    [null, 'ja', 'ja:保存'],
    ['', 'ja', 'ja:保存'],
    ['en', 'en', 'en:Save'],
    ['de', 'de', 'de:Save'],
  ])('starts from dovrenik_lang %j', async (stored, lang, shown) => {
    vi.resetModules();
    if (stored !== null) window.localStorage.setItem('dovrenik_lang', stored);
    const { useLangStore } = await import('../../../src/i18n/useLangStore.js');
    expect(useLangStore.getState().lang).toBe(lang);
    const { useTexts: freshUseTexts } = await import('../../../src/i18n/useTexts.js');
    function FreshLabel() {
      const { t, lang: current } = freshUseTexts();
      return <span data-testid="fresh">{`${current}:${t('common.save')}`}</span>;
    }
    render(<FreshLabel />);
    expect(screen.getByTestId('fresh')).toHaveTextContent(shown);
  });

  it('setLang redraws at once and is stored for the next start', () => {
    act(() => useLangStore.getState().setLang('ja'));
    render(<Label />);
    expect(screen.getByTestId('label')).toHaveTextContent('ja:保存');
    act(() => useLangStore.getState().setLang('en'));
    expect(screen.getByTestId('label')).toHaveTextContent('en:Save');
    expect(window.localStorage.getItem('dovrenik_lang')).toBe('en');
    expect(t('common.confirm_delete')).toBe('Are you sure you want to delete?');
  });
});
