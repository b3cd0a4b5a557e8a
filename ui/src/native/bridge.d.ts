// The bridge the native layer injects into every window of the page.
import type { NativeBridge } from './types.js';

declare global {
  interface Window {
    __dovrenik?: NativeBridge;
  }
}
