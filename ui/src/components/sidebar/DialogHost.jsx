import { createPortal } from 'react-dom';
import { DIALOG_ORDER, dialogLayer } from '../dialogs/dialogFlags.js';
import { hostedDialogs } from './hostedDialogs.js';

// Renders every dialog whose flag is set, each on its layer (full-window overlays, so
// they go to the document body, out of the sidebar's column).
export default function DialogHost({ flags, onClose, dialogs = hostedDialogs }) {
  const open = DIALOG_ORDER.filter((name) => flags[name]);
  if (open.length === 0) return null;
  return createPortal(
    open.map((name) => {
      const Dialog = dialogs[name];
      return (
        <div
          key={name}
          data-dialog-slot={name}
          style={{ position: 'relative', zIndex: dialogLayer(name) }}
        >
          {Dialog ? <Dialog onClose={() => onClose(name)} /> : null}
        </div>
      );
    }),
    document.body,
  );
}
