import NamePrompt from './NamePrompt.jsx';

// The SCR tab's creation area: the "new script" button or its name prompt.
export default function NewScriptArea({ t, prompt, onOpen, onPromptChange, onCreate, onCancel }) {
  if (prompt.shown) {
    return (
      <NamePrompt
        testId="script-name-prompt"
        hint={t('script.name_hint')}
        placeholder={t('script.name_placeholder')}
        value={prompt.text}
        error={prompt.error}
        onChange={onPromptChange}
        onConfirm={onCreate}
        onDismiss={onCancel}
        confirmLabel={t('common.create')}
        dismissLabel={t('common.cancel')}
      />
    );
  }
  return (
    <button
      type="button"
      onClick={onOpen}
      className="flex w-full items-center gap-2 rounded bg-slate-800 px-2 py-1.5 text-sm text-slate-100 hover:bg-slate-700"
    >
      <span className="text-purple-400">◈</span>
      <span>{t('script.new')}</span>
    </button>
  );
}
