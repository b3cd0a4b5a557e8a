import MainLayout from './MainLayout.jsx';
import MiniPlayerPlaceholder from './MiniPlayerPlaceholder.jsx';

// One page for both windows: the window's label, read once when the page starts, decides
// between the mini player and the main layout.
export default function AppRoot({ windowLabel }) {
  if (windowLabel === 'mini_player') return <MiniPlayerPlaceholder />;
  return <MainLayout />;
}
