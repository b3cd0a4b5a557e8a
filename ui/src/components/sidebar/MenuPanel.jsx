import { useRef } from 'react';
import { useInsideWindow } from '../shared/useInsideWindow.js';

// A drop-down menu under its anchor, kept inside what the window shows of it; `layoutKey`
// changes when its content does.
/**
 * @param {{ testId: string, layoutKey: unknown, children: import('react').ReactNode,
 *   onClick?: (event: import('react').MouseEvent) => void,
 *   onPointerDown?: (event: import('react').PointerEvent) => void }} props
 */
export default function MenuPanel({ testId, layoutKey, onClick, onPointerDown, children }) {
  const menu = useRef(null);
  useInsideWindow(menu, layoutKey);
  return (
    <div
      ref={menu}
      role="menu"
      data-testid={testId}
      onClick={onClick}
      onPointerDown={onPointerDown}
      className="absolute right-0 top-full z-40 mt-1 w-44 rounded border border-slate-700 bg-slate-800 py-1 shadow-lg"
    >
      {children}
    </div>
  );
}
