import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { withKeyCap } from '../../../src/components/dialogs/withKeyCap.js';
import { helpScrCatalogue } from '../../../src/components/dialogs/helpScrCatalogue.js';
import { mcpToolGroups, mcpToolList } from '../../../src/components/dialogs/helpMcp.js';
import { installCommand, setupCardNeeded, SETUP_TOOLS } from '../../../src/components/dialogs/platformSetup.js';
import en from '../../../src/i18n/en.js';
import ja from '../../../src/i18n/ja.js';

// The rendered pieces of a text: plain runs as strings, key caps as { cap: name }.
function pieces(node) {
  const { container } = render(<p>{node}</p>);
  return [...container.firstChild.childNodes].map((child) =>
    child.nodeName === 'KBD' ? { cap: child.textContent } : child.textContent,
  );
}

describe('withKeyCap', () => {
  it.each([
    ['one placeholder', 'Press {key} to start', 'F9', ['Press ', { cap: 'F9' }, ' to start']],
    ['placeholder at both ends', '{key}', 'F5', [{ cap: 'F5' }]],
    ['no placeholder', 'Nothing here', 'F9', ['Nothing here']],
    ['two placeholders: the first as plain name', 'A {key} B {key}', 'F9', ['A F9 B {key}']],
    ['a name that looks like a replacement pattern', 'x {key} y {key}', '$&', ['x $& y {key}']],
    ['markup in the text stays text', '<b>{key}</b>', 'F9', ['<b>', { cap: 'F9' }, '</b>']],
  ])('%s', (_, text, name, expected) => {
    expect(pieces(withKeyCap(text, name)).filter((piece) => piece !== '')).toEqual(expected);
  });
});

describe('SCR catalogue', () => {
  it('holds 11 categories and 55 entries whose keys both dictionaries know', () => {
    expect(helpScrCatalogue.map((category) => [category.titleKey, category.entries.length])).toEqual([
      ['scr.cat.timing', 4],
      ['scr.cat.keyboard', 5],
      ['scr.cat.mouse', 6],
      ['scr.cat.flow', 4],
      ['scr.cat.vars', 6],
      ['scr.cat.string', 5],
      ['scr.cat.image', 5],
      ['scr.cat.window', 6],
      ['scr.cat.misc', 6],
      ['scr.cat.other', 5],
      ['scr.cat.error', 3],
    ]);
    const keys = helpScrCatalogue.flatMap((category) => [category.titleKey, ...category.entries.map((e) => e.descKey)]);
    expect(keys).toHaveLength(66);
    expect(new Set(keys).size).toBe(66);
    for (const key of keys) {
      expect(en[key], key).toBeTruthy();
      expect(ja[key], key).toBeTruthy();
    }
  });

  it('keeps multi-line samples with their two-blank indentation', () => {
    const samples = helpScrCatalogue.flatMap((category) => category.entries.map((entry) => entry.sample));
    expect(samples).toContain('IF x == 1\n  TYPE yes\nELSE\n  TYPE no\nENDIF');
    expect(samples).toContain('PROMPT "Enter name" name');
    expect(samples.find((sample) => sample.startsWith('HTTP_GET'))).toMatch(/^HTTP_GET https:\/\/example\.com\/data result$/);
  });

  // A sample the language refuses, one that names a drive this desktop lacks, and a TRY
  // around a statement that never fails are written as the statement runs here.
  it.each([
    ['scr.desc.wait_image', 'WAIT_IMAGE ok bx by 5000'],
    ['scr.desc.read_file', 'READ_FILE data.txt content'],
    ['scr.desc.write_file', 'WRITE_FILE out.txt content'],
    ['scr.desc.try_catch', 'TRY\n  READ_FILE data.txt content\nCATCH err\n  PRINT $err\nENDTRY'],
  ])('%s shows %j', (descKey, sample) => {
    const entries = helpScrCatalogue.flatMap((category) => category.entries);
    expect(entries.find((entry) => entry.descKey === descKey).sample).toBe(sample);
  });
});

describe('MCP tools', () => {
  it('lists 18 tools, each in one of the 5 groups, groups in display order', () => {
    expect(mcpToolList).toHaveLength(18);
    expect(mcpToolGroups.map((group) => group.id)).toEqual(['macro', 'script', 'control', 'image', 'ref']);
    const counts = mcpToolGroups.map((group) => mcpToolList.filter((tool) => tool.group === group.id).length);
    expect(counts).toEqual([5, 6, 4, 2, 1]);
    expect(new Set(mcpToolList.map((tool) => tool.name)).size).toBe(18);
  });
});

describe('install command', () => {
  // Every combination of the four programs, present (1) or missing (0), in table order.
  const combinations = Array.from({ length: 16 }, (_, bits) =>
    SETUP_TOOLS.map((_, index) => ((bits >> (3 - index)) & 1) === 1),
  );
  const expected = (present) => {
    const missing = ['xdotool', 'wmctrl', 'libnotify-bin', 'zenity'].filter((_, index) => !present[index]);
    return missing.length ? `sudo apt install -y ${missing.join(' ')}` : null;
  };
  it.each(combinations.map((present) => [present.map(Number).join(''), present]))('with %s present', (_, present) => {
    const status = { os: 'linux', accessibility_granted: true, needs_setup: present.includes(false) };
    SETUP_TOOLS.forEach((row, index) => {
      status[row.field] = present[index];
    });
    expect(installCommand(status)).toBe(expected(present));
  });

  it.each([
    ['only notify-send missing', { xdotool: true, wmctrl: true, notify_send: false, zenity_or_kdialog: true }, 'sudo apt install -y libnotify-bin'],
    ['everything missing', { xdotool: false, wmctrl: false, notify_send: false, zenity_or_kdialog: false }, 'sudo apt install -y xdotool wmctrl libnotify-bin zenity'],
    ['kdialog standing in for zenity', { xdotool: false, wmctrl: true, notify_send: true, zenity_or_kdialog: true }, 'sudo apt install -y xdotool'],
  ])('%s', (_, status, command) => {
    expect(installCommand(status)).toBe(command);
  });

  it.each([
    ['nothing needed', { os: 'linux', needs_setup: false }, false],
    ['something missing', { os: 'linux', needs_setup: true }, true],
    ['windows', { os: 'windows', needs_setup: true }, false],
    ['no answer', null, false],
  ])('the card is needed with %s: %s', (_, status, needed) => {
    expect(setupCardNeeded(status)).toBe(needed);
  });
});
