// The name of a recording that the record hot key stopped while another application had
// the focus: a prefix in the page language and the local date and time in the locale's
// default format without "/", ":" and white space. Locale data may put U+202F or other
// blanks before "AM"/"PM"; every white-space character goes, the comma stays.
export function automaticRecordingName(lang, now = new Date()) {
  const japanese = lang === 'ja';
  const stamp = now.toLocaleString(japanese ? 'ja-JP' : 'en-US').replace(/[/:\s]/gu, '');
  return (japanese ? 'マクロ_' : 'Macro_') + stamp;
}
