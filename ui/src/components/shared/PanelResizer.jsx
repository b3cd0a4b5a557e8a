import { useRef } from 'react';

// The drag handle between two panels. It holds no size: each pointer move while a button
// is pressed reports the movement since the last one, and the owner clamps the result.
export default function PanelResizer({ onResize, direction = 'horizontal' }) {
  const last = useRef(0);
  const horizontal = direction !== 'vertical';
  const coordinate = (event) => (horizontal ? event.clientX : event.clientY);

  const onPointerDown = (event) => {
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    last.current = coordinate(event);
  };
  const onPointerMove = (event) => {
    if (event.buttons === 0) return;
    const delta = coordinate(event) - last.current;
    last.current = coordinate(event);
    onResize(delta);
  };

  const strip = horizontal ? 'w-1 cursor-col-resize' : 'h-1 cursor-row-resize';
  const line = horizontal ? 'left-0 top-0 h-full w-px' : 'left-0 top-0 w-full h-px';
  const reach = horizontal ? '-left-1 -right-1 inset-y-0' : '-top-1 -bottom-1 inset-x-0';
  return (
    <div
      role="separator"
      aria-orientation={horizontal ? 'vertical' : 'horizontal'}
      data-direction={horizontal ? 'horizontal' : 'vertical'}
      className={`group relative shrink-0 ${strip}`}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
    >
      <div className={`absolute ${reach}`} />
      <div
        className={`pointer-events-none absolute ${line} bg-slate-700 group-hover:bg-blue-500 group-active:bg-blue-300`}
      />
    </div>
  );
}
