// One entry of a drop-down menu (MenuPanel); a danger entry is written in red.
export default function MenuEntry({ danger = false, onClick, children }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className={`flex w-full items-center gap-2 px-3 py-1.5 text-left text-xs hover:bg-slate-700 ${
        danger ? 'text-red-400' : 'text-slate-200'
      }`}
    >
      {children}
    </button>
  );
}
