import { memo } from 'react';
import { useTexts } from '../../i18n/useTexts.js';

const HOVER_BUTTON = 'rounded px-1 text-xs hover:bg-slate-600';

// The head line of a folded run of pointer moves. Its unfolded rows are drawn by the step
// list beneath it, which also holds the folded/unfolded flag (`expanded`, `onToggle`).
function StepGroup({ count, startIndex, from, to, isActive, expanded, onToggle, onMoveGroupUp, onMoveGroupDown, onDeleteGroup }) {
  const { t } = useTexts();
  const hasHandler = Boolean(onMoveGroupUp || onMoveGroupDown || onDeleteGroup || onToggle);
  const deleteGroup = () => {
    if (window.confirm(t('common.confirm_delete'))) onDeleteGroup();
  };
  return (
    <div
      data-testid="step-group"
      data-start={startIndex}
      data-active={isActive ? 'true' : undefined}
      className={`group flex h-7 items-center gap-2 px-2 text-xs ${isActive ? 'bg-green-700 text-white' : 'text-slate-400 hover:bg-slate-800'}`}
    >
      <span className="w-10 shrink-0 text-right tabular-nums text-slate-500">{startIndex + 1}…</span>
      <span className="h-2 w-2 shrink-0 rounded-full bg-blue-400/50" />
      <span className="shrink-0">🖱</span>
      <span className="min-w-0 flex-1 truncate">
        {t('step.mouse_move_group', { count })}{' '}
        ({from.x},{from.y}) → ({to.x},{to.y})
      </span>
      {hasHandler && (
        <>
          <span className="hidden shrink-0 items-center gap-0.5 group-hover:flex">
            {onMoveGroupUp && (
              <button type="button" title={t('step.move_up')} onClick={onMoveGroupUp} className={HOVER_BUTTON}>
                ▲
              </button>
            )}
            {onMoveGroupDown && (
              <button type="button" title={t('step.move_down')} onClick={onMoveGroupDown} className={HOVER_BUTTON}>
                ▼
              </button>
            )}
            {onDeleteGroup && (
              <button type="button" title={t('common.delete')} onClick={deleteGroup} className={`${HOVER_BUTTON} text-red-400`}>
                🗑
              </button>
            )}
          </span>
          <button
            type="button"
            title={t(expanded ? 'step.collapse_group' : 'step.expand_group')}
            onClick={onToggle}
            className={`${HOVER_BUTTON} w-5 shrink-0`}
          >
            {expanded ? '−' : '+'}
          </button>
        </>
      )}
    </div>
  );
}

export default memo(StepGroup);
