import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// Absolute asset paths under the application's own origin, so that the page loads its
// script and style sheet whatever path of that origin it was opened at.
export default defineConfig({
  base: '/',
  plugins: [react()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
  },
});
