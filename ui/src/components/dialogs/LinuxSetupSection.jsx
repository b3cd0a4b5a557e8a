import { SETUP_TOOLS, installCommand } from './platformSetup.js';
import { useClipboardCopy } from '../shared/useClipboardCopy.js';

const COPIED_MARK_MS = 2000;

// The checklist of the four programs and the command that installs the missing ones.
export default function LinuxSetupSection({ t, status }) {
  const command = installCommand(status);
  const [copied, copy] = useClipboardCopy(COPIED_MARK_MS);
  return (
    <div className="flex flex-col gap-2">
      <h3 className="text-[13px] font-semibold">{t('setup.linux_install_title')}</h3>
      <p className="text-[12px] text-slate-400">{t('setup.linux_install_body')}</p>
      <ul className="flex flex-col divide-y divide-slate-800 rounded border border-slate-700">
        {SETUP_TOOLS.map((row) => {
          const present = status[row.field] === true;
          return (
            <li key={row.field} data-testid="setup-tool" className="flex items-center justify-between px-3 py-1.5">
              <span className="font-mono text-[12px]">{row.label}</span>
              <span className={`text-[11px] ${present ? 'text-green-400' : 'text-red-400'}`}>
                {t(present ? 'setup.ok_label' : 'setup.ng_label')}
              </span>
            </li>
          );
        })}
      </ul>
      {command === null ? (
        <p className="text-[12px] text-green-400">{t('setup.all_done')}</p>
      ) : (
        <div className="flex items-start gap-2 rounded bg-slate-950 px-3 py-2">
          {/* Wrapped, not scrolled: the whole command stays readable, with no scroll bar over it. */}
          <code data-testid="install-command" className="min-w-0 flex-1 whitespace-pre-wrap break-words font-mono text-[12px] text-green-400">
            {command}
          </code>
          <button
            type="button"
            onClick={() => copy(command)}
            className="shrink-0 rounded bg-slate-700 px-2 py-0.5 text-[11px] text-slate-100 hover:bg-slate-600"
          >
            {copied ? '✓' : 'Copy'}
          </button>
        </div>
      )}
    </div>
  );
}
