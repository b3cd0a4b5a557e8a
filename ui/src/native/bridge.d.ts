// The bridge the native layer injects into every window of the page.
import type { NativeBridge } from './frameworkTypes.js';

declare global {
  interface Window {
    __dovrenik?: NativeBridge;
  }
}
