// The page's scripts (web/) and the local server (tools/serve-web.js):
// eslint's recommended rules.
import js from '@eslint/js';
import globals from 'globals';

export default [
  js.configs.recommended,
  {
    files: ['web/**/*.js'],
    languageOptions: { sourceType: 'module', globals: { ...globals.browser } },
  },
  {
    files: ['web/gallery-worker.js'],
    languageOptions: {
      sourceType: 'script',
      globals: { ...globals.worker, createMorvanelThumbs: 'readonly' },
    },
  },
  {
    files: ['web/service-worker.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.serviceworker } },
  },
  {
    files: ['tools/**/*.js'],
    languageOptions: { sourceType: 'commonjs', globals: { ...globals.node } },
  },
];
