import { useEffect, useLayoutEffect, useRef } from 'react';
import { drawSelection, pixelAt } from './cropMath.js';

// The screenshot drawn at its own pixel size, shown scaled down to the window's width,
// with the selection drawn over it while `selecting`. Pointer positions are reported in
// screenshot pixels.
export default function CropCanvas({ screenshot, selecting, start, end, onDown, onMove, onUp }) {
  const canvasRef = useRef(null);
  const imageRef = useRef(null);

  useEffect(() => {
    const image = new Image();
    image.onload = () => {
      imageRef.current = image;
      const canvas = canvasRef.current;
      if (!canvas) return;
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      canvas.getContext('2d').drawImage(image, 0, 0);
    };
    image.src = `data:image/png;base64,${screenshot}`;
    return () => {
      image.onload = null;
    };
  }, [screenshot]);

  // Drawn before the browser paints, so the rectangle is on the frame that follows the move.
  useLayoutEffect(() => {
    const canvas = canvasRef.current;
    if (!selecting || !imageRef.current || !canvas) return;
    drawSelection(canvas.getContext('2d'), imageRef.current, start, end);
  }, [selecting, start, end]);

  const pixelOf = (event) => {
    const canvas = canvasRef.current;
    return pixelAt(event.clientX, event.clientY, canvas.getBoundingClientRect(), canvas.width, canvas.height);
  };

  return (
    <canvas
      ref={canvasRef}
      data-testid="capture-canvas"
      onMouseDown={(event) => onDown(pixelOf(event))}
      onMouseMove={(event) => onMove(pixelOf(event))}
      onMouseUp={(event) => onUp(pixelOf(event))}
      style={{ maxWidth: '100%', imageRendering: 'pixelated', cursor: 'crosshair', display: 'block' }}
    />
  );
}
