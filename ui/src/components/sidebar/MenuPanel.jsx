import { useRef } from 'react';
import { useInsideWindow } from '../shared/useInsideWindow.js';

// A drop-down menu under its anchor, kept wholly inside the window; `layoutKey` changes when
// its content does.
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
      className="fixed z-40 w-44 overflow-y-auto rounded border border-slate-700 bg-slate-800 py-1 shadow-lg"
    >
      {children}
    </div>
  );
}
