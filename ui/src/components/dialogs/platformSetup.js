// What the platform-setup card lists and the install command it offers. The command is
// only shown and copied: the page never runs it.

export const SETUP_TOOLS = [
  { label: 'xdotool', field: 'xdotool', pkg: 'xdotool' },
  { label: 'wmctrl', field: 'wmctrl', pkg: 'wmctrl' },
  { label: 'notify-send', field: 'notify_send', pkg: 'libnotify-bin' },
  // Either dialog program serves; zenity is the one offered when both are missing.
  { label: 'zenity / kdialog', field: 'zenity_or_kdialog', pkg: 'zenity' },
];

// Null when nothing is missing.
export function installCommand(status) {
  const missing = SETUP_TOOLS.filter((row) => status[row.field] !== true).map((row) => row.pkg);
  return missing.length === 0 ? null : `sudo apt install -y ${missing.join(' ')}`;
}

// The card is never seen when the platform needs nothing, on Windows, or without an answer.
export function setupCardNeeded(status) {
  return Boolean(status) && status.os !== 'windows' && status.needs_setup === true;
}

export const MACOS_STEPS = [
  '「セキュリティとプライバシー」→「アクセシビリティ」を開く',
  'dovrenik にチェックを入れる',
  'アプリを再起動する',
];
