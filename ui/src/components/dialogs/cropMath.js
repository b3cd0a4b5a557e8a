// Mapping between the shown (scaled) screenshot and its pixels, and the crop rectangle.

// The screenshot pixel under a pointer at (clientX, clientY) over a canvas shown in `box`
// (its bounding rectangle) for an image of imageWidth × imageHeight pixels.
export function pixelAt(clientX, clientY, box, imageWidth, imageHeight) {
  return {
    x: Math.round(((clientX - box.left) * imageWidth) / box.width),
    y: Math.round(((clientY - box.top) * imageHeight) / box.height),
  };
}

export function cropRect(start, end) {
  return {
    x: Math.min(start.x, end.x),
    y: Math.min(start.y, end.y),
    width: Math.abs(end.x - start.x),
    height: Math.abs(end.y - start.y),
  };
}

// A selection counts once it is more than this many pixels in both directions.
export const MIN_SELECTION_PIXELS = 4;

export function completesSelection(start, end) {
  const rect = cropRect(start, end);
  return rect.width > MIN_SELECTION_PIXELS && rect.height > MIN_SELECTION_PIXELS;
}

export const SELECTION_FILL = 'rgba(59,130,246,0.15)';
export const SELECTION_STROKE = '#3b82f6';

// The screenshot, and over it the selection when both corners are set.
export function drawSelection(context, image, start, end) {
  context.drawImage(image, 0, 0);
  if (!start || !end) return;
  const rect = cropRect(start, end);
  context.fillStyle = SELECTION_FILL;
  context.fillRect(rect.x, rect.y, rect.width, rect.height);
  context.strokeStyle = SELECTION_STROKE;
  context.lineWidth = 2;
  context.strokeRect(rect.x, rect.y, rect.width, rect.height);
}
