import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The interface is served from the host's custom scheme, so every asset path is relative.
export default defineConfig({
  root: 'workbench',
  base: './',
  plugins: [react()],
  build: {
    outDir: '../build/ui',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
  },
  worker: { format: 'es' },
});
