export default function MenuSeparator() {
  return <div className="my-1 border-t border-slate-700" role="separator" />;
}
