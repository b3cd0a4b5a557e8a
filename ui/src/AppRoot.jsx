import MainView from './MainView.jsx';
import MiniPlayerView from './MiniPlayerView.jsx';
import { currentWindowLabel } from './bridge.js';

// The label is read once: the mini player window shows only its compact view.
const windowLabel = currentWindowLabel();

export default function AppRoot() {
  return windowLabel === 'mini_player' ? <MiniPlayerView /> : <MainView />;
}
