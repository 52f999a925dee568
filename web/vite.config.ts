// Builds the page as one self-contained file, build/web/kestrow.html: the
// scripts, styles, worker and WebAssembly module all inlined.
import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import { viteSingleFile } from 'vite-plugin-singlefile';

const root = resolve(__dirname);
const wasmDir = process.env.KESTROW_WEB_WASM_DIR ?? resolve(root, '../build/web-wasm/web/wasm');

export default defineConfig({
  root,
  base: './',
  resolve: { alias: { '@kestrow-wasm': wasmDir } },
  plugins: [viteSingleFile({ removeViteModuleLoader: true })],
  // A classic worker: a module worker from a blob is refused to a page opened
  // from disk, whose origin is opaque.
  worker: { format: 'iife' },
  build: {
    outDir: process.env.KESTROW_WEB_OUT ?? resolve(root, '../build/web'),
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: Number.MAX_SAFE_INTEGER,
    reportCompressedSize: false,
    rollupOptions: { input: resolve(root, 'kestrow.html') },
  },
});
