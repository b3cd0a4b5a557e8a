// Texts of the compact view in the page's two languages; the language comes from the
// same local-storage key as the rest of the page.
const texts = {
  en: {
    'mini.recording': 'Recording',
    'mini.paused': 'Paused',
    'mini.playing': 'Playing',
    'mini.running': 'Running',
    'mini.idle': 'Idle',
    'mini.pause': 'Pause',
    'mini.resume': 'Resume',
    'mini.stop': 'Stop',
    'mini.close': 'Close',
  },
  ja: {
    'mini.recording': '記録中',
    'mini.paused': '一時停止',
    'mini.playing': '再生中',
    'mini.running': '実行中',
    'mini.idle': '待機中',
    'mini.pause': '一時停止',
    'mini.resume': '再開',
    'mini.stop': '停止',
    'mini.close': '閉じる',
  },
};

export function miniText(key) {
  const stored = window.localStorage.getItem('dovrenik_lang');
  const lang = stored === 'en' ? 'en' : 'ja';
  return texts[lang][key] ?? key;
}
