// Names given when the user leaves a name prompt empty. The date comes as the web view
// formats it for the page language; the separators are dropped so the name stays one
// word. `\s` also covers the narrow no-break space some engines put before AM/PM.

function localeOf(lang) {
  return lang === 'ja' ? 'ja-JP' : 'en-US';
}

export function defaultMacroName(lang, now = new Date()) {
  const stamp = now.toLocaleString(localeOf(lang)).replace(/[/:,\s]/g, '');
  return (lang === 'ja' ? 'マクロ_' : 'Macro_') + stamp;
}

// Only the date: a second script named by default on the same day is a taken name.
export function defaultScriptName(lang, now = new Date()) {
  const stamp = now.toLocaleDateString(localeOf(lang)).replace(/\//g, '');
  return (lang === 'ja' ? 'スクリプト_' : 'Script_') + stamp;
}
