import { defineConfig } from 'vitest/config';

// Tests that run in Node against outside programs: the real driver (contract) and
// Debian's chromium (browser), and the page's own checks (lint). Each file states what it
// needs.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['test/contract/**/*.test.js', 'test/browser/**/*.test.js', 'test/lint/**/*.test.js'],
    // Bounds for what never comes, not for speed: the waits inside wait for states.
    testTimeout: 180000,
    hookTimeout: 180000,
    fileParallelism: false,
  },
});
