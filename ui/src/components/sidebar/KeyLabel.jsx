// A hot-key name drawn as a small key cap.
export default function KeyLabel({ name }) {
  return (
    <kbd className="rounded border border-slate-600 bg-slate-900/60 px-1 font-mono text-[10px] text-slate-400">
      {name}
    </kbd>
  );
}
