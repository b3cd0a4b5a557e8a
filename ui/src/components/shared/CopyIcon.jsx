// Two overlapping sheets, drawn rather than typed: no font of a plain Linux desktop has
// a copy glyph. It takes the size and colour of the text around it.
export default function CopyIcon({ className = '' }) {
  return (
    <svg
      data-icon="copy"
      aria-hidden="true"
      viewBox="0 0 16 16"
      width="1em"
      height="1em"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.5"
      className={`inline-block align-[-0.125em] ${className}`}
    >
      <rect x="5.5" y="5.5" width="8" height="8" rx="1.5" />
      <path d="M10.5 3.5v-0.5a1.5 1.5 0 0 0 -1.5 -1.5h-5a1.5 1.5 0 0 0 -1.5 1.5v5a1.5 1.5 0 0 0 1.5 1.5h0.5" />
    </svg>
  );
}
