import { useEffect, useState } from 'react';
import * as commands from '../../native/commands.js';

// A stored image's picture, fetched when the row is first shown and when its name changes;
// "…" until it has loaded or when it cannot be read.
export default function ImageThumbnail({ name }) {
  const [source, setSource] = useState('');
  useEffect(() => {
    let live = true;
    setSource('');
    commands
      .getImageBase64(name)
      .then((base64) => live && setSource(`data:image/png;base64,${base64}`))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [name]);
  return (
    <div className="flex h-10 w-16 shrink-0 items-center justify-center overflow-hidden rounded bg-slate-800 text-xs text-slate-500">
      {source ? <img src={source} alt={name} className="max-h-full max-w-full object-contain" /> : '…'}
    </div>
  );
}
