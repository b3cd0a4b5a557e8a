import { useEffect, useState } from 'react';
import { useTexts } from '../../i18n/useTexts.js';

const ACCENT_FOCUS = {
  blue: 'focus:border-blue-400',
  purple: 'focus:border-purple-400',
};

// Name and description of the shown macro or script, edited in place. Each field keeps a
// local copy, replaced whenever the value given to the header changes.
export default function ItemHeader({ name, description, accentColor, onNameSave, onDescSave, height }) {
  const { t } = useTexts();
  const [nameText, setNameText] = useState(name ?? '');
  const [descText, setDescText] = useState(description ?? '');

  useEffect(() => setNameText(name ?? ''), [name]);
  useEffect(() => setDescText(description ?? ''), [description]);

  const saveName = () => {
    const trimmed = nameText.trim();
    if (trimmed !== '' && nameText !== name) onNameSave?.(trimmed);
  };
  const saveDescription = () => {
    if (descText !== (description ?? '')) onDescSave?.(descText);
  };

  return (
    <div
      data-testid="item-header"
      style={{ height }}
      className="flex shrink-0 flex-col gap-1 overflow-hidden border-b border-slate-800 px-4 py-2"
    >
      <input
        aria-label="name"
        value={nameText}
        onChange={(event) => setNameText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') event.currentTarget.blur();
        }}
        onBlur={saveName}
        title={nameText}
        className={`w-full truncate border-b border-transparent bg-transparent text-base font-bold text-slate-100 outline-none ${ACCENT_FOCUS[accentColor] ?? ''}`}
      />
      <textarea
        aria-label="description"
        value={descText}
        placeholder={t('editor.desc_placeholder')}
        onChange={(event) => setDescText(event.target.value)}
        onBlur={saveDescription}
        className="min-h-0 w-full flex-1 resize-none bg-transparent text-xs text-slate-400 outline-none placeholder:text-slate-600"
      />
    </div>
  );
}
