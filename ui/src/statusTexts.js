import { pageLanguage } from './automaticName.js';

// Texts of the main window's status strip in the page's two languages.
const texts = {
  en: {
    'status.idle': 'Idle',
    'status.recording': 'Recording...',
    'status.recording_paused': 'Recording Paused',
    'status.playing': 'Playing',
    'status.paused': 'Paused',
    'status.script_running': 'Running script',
  },
  ja: {
    'status.idle': '待機中',
    'status.recording': '記録中...',
    'status.recording_paused': '記録一時停止中',
    'status.playing': '再生中',
    'status.paused': '一時停止',
    'status.script_running': 'スクリプト実行中',
  },
};

export function statusText(key) {
  const lang = pageLanguage() === 'en' ? 'en' : 'ja';
  return texts[lang][key] ?? key;
}
