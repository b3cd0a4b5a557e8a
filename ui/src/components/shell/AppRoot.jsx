import MainLayout from './MainLayout.jsx';
import MiniPlayerView from '../mini/MiniPlayerView.jsx';

// One page for both windows: the window's label, read once when the page starts, decides
// between the mini player and the main layout; `loaded`: the main window's lists are in
// the store already.
export default function AppRoot({ windowLabel, loaded = false }) {
  if (windowLabel === 'mini_player') return <MiniPlayerView />;
  return <MainLayout loaded={loaded} />;
}
