// Every character that the page's components and dictionaries draw has a glyph in a font
// of the packages the Debian package depends on, as this machine's fontconfig reports
// their coverage. A character no such font has shows as an empty box on a user's desktop:
// draw it as an inline SVG instead (as the copy icon is).
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

// The font packages of the Debian package's `Depends:` (also in scripts/install-deps):
// symbols, emoji, and the Japanese texts.
export const FONT_PACKAGES = ['fonts-dejavu-core', 'fonts-noto-color-emoji', 'fonts-droid-fallback'];

// Marks that select how the character before them is drawn; they are never drawn alone.
const NOT_DRAWN = new Set([0xfe0e, 0xfe0f, 0x200d]);

const run = (program, args) => {
  try {
    return execFileSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return null;
  }
};
const ready = run('fc-list', ['--version']) !== null && run('dpkg-query', ['--version']) !== null;
it('finds fc-list and dpkg-query, which come with the packages of scripts/install-deps', () => {
  expect(ready).toBe(true);
});

function sourceFiles(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.(js|jsx)$/.test(entry.name) ? [path] : [];
  });
}

// Every code point outside plain ASCII controls in the page's drawing code and its texts.
function drawnCodePoints() {
  const files = [...sourceFiles(resolve('src/components')), resolve('src/i18n/en.js'), resolve('src/i18n/ja.js')];
  const where = new Map();
  for (const file of files) {
    for (const character of readFileSync(file, 'utf8')) {
      const point = character.codePointAt(0);
      if (point < 0x20 || point === 0x7f || NOT_DRAWN.has(point)) continue;
      if (!where.has(point)) where.set(point, file.slice(resolve('.').length + 1));
    }
  }
  return where;
}

// fontconfig's charset text: hexadecimal code points and ranges ("20-7e a0 ...").
function parseCharset(text) {
  return text
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .map((part) => {
      const [low, high = low] = part.split('-');
      return [parseInt(low, 16), parseInt(high, 16)];
    });
}

function installedFiles(name) {
  const listed = run('dpkg-query', ['-L', name]);
  return listed === null ? null : listed.split('\n').filter((path) => /\.(ttf|otf|ttc)$/.test(path));
}

describe.runIf(ready)('font coverage of the page', () => {
  it('finds a glyph for every drawn character in the fonts of the package dependencies', () => {
    const fontFiles = new Set();
    for (const name of FONT_PACKAGES) {
      const files = installedFiles(name);
      expect(files, `${name} is not installed: run scripts/install-deps`).not.toBeNull();
      expect(files.length, `${name} installs no font`).toBeGreaterThan(0);
      files.forEach((file) => fontFiles.add(file));
    }
    const coverage = run('fc-list', ['--format', '%{file}|%{charset}\n'])
      .split('\n')
      .map((line) => line.split('|'))
      .filter(([file, charset]) => fontFiles.has(file) && charset !== undefined)
      .map(([, charset]) => parseCharset(charset));
    expect(coverage.length).toBeGreaterThan(0);
    // ⎘ (U+2398) is in no font of a plain Debian desktop: the copy mark is an SVG.
    const covered = (point) => coverage.some((ranges) => ranges.some(([low, high]) => point >= low && point <= high));

    const missing = [...drawnCodePoints()]
      .filter(([point]) => !covered(point))
      .map(([point, file]) => `U+${point.toString(16).toUpperCase().padStart(4, '0')} ${String.fromCodePoint(point)} (${file})`);
    expect(missing).toEqual([]);
  });
});
