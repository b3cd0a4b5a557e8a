// A key name drawn like a keyboard key.
export default function KeyCap({ name }) {
  return (
    <kbd className="mx-0.5 inline-block rounded border border-b-2 border-slate-500 bg-slate-800 px-1.5 py-px font-mono text-[11px] leading-none text-slate-100">
      {name}
    </kbd>
  );
}
