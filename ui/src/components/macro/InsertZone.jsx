// A 12 px strip between two rows; under the pointer a blue line with "＋" shows.
export default function InsertZone({ onClick }) {
  return (
    <button
      type="button"
      data-testid="insert-zone"
      onClick={onClick}
      className="group relative block h-3 w-full cursor-pointer"
    >
      <span className="absolute inset-x-2 top-1/2 hidden h-px bg-blue-500 group-hover:block" />
      <span className="absolute left-1/2 top-1/2 hidden -translate-x-1/2 -translate-y-1/2 rounded bg-blue-600 px-1 text-[10px] leading-3 text-white group-hover:block">
        ＋
      </span>
    </button>
  );
}
