// Holds the macro view's place until that view exists; takes the same inputs.
export default function MacroViewSlot({ macro }) {
  return (
    <div data-testid="macro-view-slot" className="flex h-full items-center justify-center text-sm text-slate-500">
      {macro.name}
    </div>
  );
}
