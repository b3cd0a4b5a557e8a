// One block of a help tab: a small upper-case grey heading and its content.
export default function HelpSection({ title, content }) {
  return (
    <section className="flex flex-col gap-2">
      <h3 className="text-[11px] font-semibold uppercase tracking-wider text-slate-500">{title}</h3>
      <div className="text-[13px] leading-relaxed text-slate-300">{content}</div>
    </section>
  );
}
