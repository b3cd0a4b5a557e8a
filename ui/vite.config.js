import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The executable embeds exactly index.html, one script and one style sheet under
// /assets/ of the application's own origin, so everything goes into one chunk.
export default defineConfig({
  base: '/',
  plugins: [react()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    cssCodeSplit: false,
    modulePreload: false,
    rollupOptions: {
      output: { inlineDynamicImports: true },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['test/unit/**/*.test.{js,jsx}'],
    setupFiles: ['test/unit/setup.js'],
    restoreMocks: true,
    // Bounds for what never comes, not for speed: on a loaded machine a test that types
    // into a few fields takes longer than vitest's default of 5 s.
    testTimeout: 120000,
    hookTimeout: 120000,
  },
});
