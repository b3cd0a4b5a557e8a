// Stands in a slot of the main layout until the view that belongs there is built.
export default function SlotPlaceholder({ slot, className = '', style }) {
  return <div data-slot={slot} className={`min-h-0 min-w-0 ${className}`} style={style} />;
}
