// The name given to a recording that a hot key stopped while another application had
// the focus: a prefix in the page language and the local date and time without "/",
// ":" and spaces (the engine may put a narrow no-break space before AM/PM).
export function pageLanguage() {
  const stored = window.localStorage.getItem('dovrenik_lang');
  return stored ? stored : 'ja';
}

export function automaticRecordingName(now = new Date()) {
  const lang = pageLanguage();
  const locale = lang === 'ja' ? 'ja-JP' : 'en-US';
  const stamp = now.toLocaleString(locale).replace(/[/:\s]/g, '');
  return (lang === 'ja' ? 'マクロ_' : 'Macro_') + stamp;
}
