import { fileURLToPath } from 'node:url';
import js from '@eslint/js';
import globals from 'globals';
import react from 'eslint-plugin-react';
import reactHooks from 'eslint-plugin-react-hooks';
import pageLayers from './lint/importLayers.js';

// The page's layers, bottom to top, as folders of src/ (below them all the contract's
// description and the application's identity at the top of the repository, which the page
// reads as data). A file imports from its own folder and from lower layers only; the
// folders of one layer never import each other.
//   index.css, idleCallback.js   the style sheet and the one stand-in for what the web view
//                       lacks, loaded before everything else
//   native              the bridge (`transport.js`, the only code that touches
//                       `window.__dovrenik`), the command client and the record types
//   store, then i18n    the shared state; the texts read the page language from the store
//   components/shared   pieces of more than one view: buttons, the resizer, the coordinate
//                       pick, event wiring, failure texts
//   feature views       history, run, macro, mini, dialogs
//   hosting views       script (hosts the macro view), sidebar (hosts the dialogs)
//   components/shell    the layout of the two windows
//   main.jsx            the entry
//   testing             the fake native side, for tests only: no product code imports it
export const PAGE_LAYERS = [
  ['../../contract', '../../config/app.json'],
  ['index.css', 'idleCallback.js'],
  ['native'],
  ['store'],
  ['i18n'],
  ['components/shared'],
  ['components/history', 'components/run', 'components/macro', 'components/mini', 'components/dialogs'],
  ['components/script', 'components/sidebar'],
  ['components/shell'],
  ['main.jsx'],
  ['testing'],
];

const SOURCE_ROOT = fileURLToPath(new URL('./src', import.meta.url));
const BRIDGE = 'the native bridge is reached through native/transport.js only';

export default [
  { ignores: ['dist/**', 'node_modules/**'] },
  js.configs.recommended,
  react.configs.flat.recommended,
  react.configs.flat['jsx-runtime'],
  {
    files: ['**/*.{js,jsx,mjs}'],
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'module',
      parserOptions: { ecmaFeatures: { jsx: true } },
      globals: { ...globals.browser },
    },
    settings: { react: { version: '18.3' } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      // Components take plain objects; their shapes are JSDoc types, checked by tsc.
      'react/prop-types': 'off',
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none', ignoreRestSiblings: true }],
    },
  },
  {
    files: ['src/**/*.{js,jsx}'],
    plugins: { page: pageLayers },
    rules: {
      'page/import-layers': ['error', { root: SOURCE_ROOT, layers: PAGE_LAYERS }],
      'no-restricted-globals': ['error', { name: '__dovrenik', message: BRIDGE }],
      'no-restricted-properties': ['error', { property: '__dovrenik', message: BRIDGE }],
    },
  },
  {
    // The transport is the bridge's one user; the fake native side provides a bridge.
    files: ['src/native/transport.js', 'src/testing/**'],
    rules: { 'no-restricted-globals': 'off', 'no-restricted-properties': 'off' },
  },
  {
    files: ['test/**', 'lint/**', '*.config.js'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
  },
];
