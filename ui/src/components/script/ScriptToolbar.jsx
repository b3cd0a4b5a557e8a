import { useTexts } from '../../i18n/useTexts.js';
import PickCoordinateButton from '../shared/PickCoordinateButton.jsx';

// One line above the editor: the coordinate pick, the reference toggle, the save state.
// Where the editor is narrow it wraps between whole buttons, never inside one.
export default function ScriptToolbar({ editing, pick, pickDisabled, referenceShown, onToggleReference }) {
  const { t } = useTexts();
  return (
    <div className="flex flex-wrap items-center gap-2 whitespace-nowrap border-b border-slate-700 px-3 py-1.5 text-xs">
      <span className="text-slate-400">{t('editor.script_label')}</span>
      <PickCoordinateButton pick={pick} place="toolbar" disabled={pickDisabled} />
      <button
        type="button"
        title={t('editor.show_ref_tooltip')}
        aria-pressed={referenceShown}
        onClick={onToggleReference}
        className={`rounded px-2 py-0.5 ${referenceShown ? 'bg-purple-700 text-white' : 'bg-slate-700 hover:bg-slate-600'}`}
      >
        {t('editor.show_ref')}
      </button>
      <div className="flex-1" />
      {editing.saveError !== null && (
        <span data-testid="save-error" title={editing.saveError} className="max-w-[200px] truncate text-red-400">
          {editing.saveError}
        </span>
      )}
      {editing.unsaved && (
        <button
          type="button"
          disabled={editing.saving}
          onClick={editing.save}
          className="rounded bg-purple-600 px-3 py-0.5 text-white hover:bg-purple-500 disabled:opacity-60"
        >
          {editing.saving ? t('common.saving') : t('common.save')}
        </button>
      )}
    </div>
  );
}
