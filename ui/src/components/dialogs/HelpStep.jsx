// A numbered step: the number in a small round blue badge, the text beside it.
export default function HelpStep({ number, text }) {
  return (
    <div data-testid="help-step" className="flex items-start gap-2">
      <span className="mt-0.5 flex h-5 w-5 shrink-0 items-center justify-center rounded-full bg-blue-600 text-[11px] font-semibold text-white">
        {number}
      </span>
      <span className="flex-1">{text}</span>
    </div>
  );
}
