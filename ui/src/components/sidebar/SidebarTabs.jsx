// The REC and SCR tabs. The REC dot turns red and pulses while a recording runs.
export default function SidebarTabs({ t, activeTab, isRecording, onChoose }) {
  const tab = (name, dot, label, sub, activeClass) => (
    <button
      type="button"
      data-tab={name}
      aria-pressed={activeTab === name}
      onClick={() => onChoose(name)}
      className={`flex min-w-0 flex-1 items-center justify-center gap-1.5 whitespace-nowrap border-b-2 py-1.5 text-xs ${
        activeTab === name ? activeClass : 'border-transparent text-slate-400 hover:text-slate-200'
      }`}
    >
      <span className={`h-2 w-2 shrink-0 rounded-full ${dot}`} />
      <span className="font-semibold">{label}</span>
      <span title={sub} className="min-w-0 truncate text-[10px] opacity-80">
        {sub}
      </span>
    </button>
  );
  return (
    <div className="flex border-b border-slate-800">
      {tab(
        'rec',
        isRecording ? 'animate-pulse bg-red-500' : 'bg-blue-500',
        'REC',
        t('sidebar.tab_rec_sub'),
        'border-blue-500 text-blue-400',
      )}
      {tab('scr', 'bg-purple-500', 'SCR', t('sidebar.tab_scr_sub'), 'border-purple-500 text-purple-400')}
    </div>
  );
}
