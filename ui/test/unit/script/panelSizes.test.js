import { describe, expect, it } from 'vitest';
import { HEADER_HEIGHT, REFERENCE_WIDTH, readStoredSize } from '../../../src/components/script/panelSizes.js';

const storageWith = (value) => ({ getItem: () => value });

describe('stored panel sizes', () => {
  it.each([
    [REFERENCE_WIDTH, '900', 520],
    [REFERENCE_WIDTH, '100', 160],
    [REFERENCE_WIDTH, null, 256],
    [REFERENCE_WIDTH, '300px', 300],
    [REFERENCE_WIDTH, 'wide', 256],
    [HEADER_HEIGHT, '20', 64],
    [HEADER_HEIGHT, '-5', 64],
    [HEADER_HEIGHT, '150.7', 150],
    [HEADER_HEIGHT, '', 96],
  ])('%o stored as %j reads %d', (size, stored, expected) => {
    expect(readStoredSize(size, storageWith(stored))).toBe(expected);
  });
});
