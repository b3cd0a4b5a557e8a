import { startMiniPlayerDrag } from '../../native/commands.js';

// Stands in for the mini player view until it is built: the undecorated window can still
// be moved by dragging its body.
export default function MiniPlayerPlaceholder() {
  const onMouseDown = (event) => {
    if (event.button !== 0) return;
    startMiniPlayerDrag().catch((error) => console.error('start_mini_player_drag:', error));
  };
  return <div data-slot="mini-player" className="h-screen w-screen cursor-move" onMouseDown={onMouseDown} />;
}
