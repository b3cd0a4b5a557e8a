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
  },
});
