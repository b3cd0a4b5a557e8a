import { useCallback, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { LONG_MACRO_STEPS, useAppStore } from '../../store/useAppStore.js';
import { useTexts } from '../../i18n/useTexts.js';
import * as commands from '../../native/commands.js';
import PanelResizer from '../shared/PanelResizer.jsx';
import { logFailure } from '../shared/failures.js';
import ItemHeader from './ItemHeader.jsx';
import StepList from './StepList.jsx';
import { readGroupingFlag, storeGroupingFlag } from './groupingFlag.js';
import { useAfterFirstPaint } from './useAfterFirstPaint.js';

// The steps with the one being played marked. Only this part follows the progress, which
// a fast replay changes every frame: the rest of the view is not drawn again for it.
function PlayedSteps(props) {
  const activeIndex = useAppStore((state) => state.playbackProgress?.step_index ?? -1);
  return <StepList activeIndex={activeIndex} {...props} />;
}

// The selected macro: its name and description in place, its steps with the one being
// played marked, the grouping switch and the conversion into a script.
export default function MacroView({ macro, headerHeight, onHeaderResize }) {
  const { t } = useTexts();
  const [grouping, setGrouping] = useState(readGroupingFlag);
  const [converting, setConverting] = useState(false);
  const { id } = macro;
  const events = macro.events ?? [];
  const stepsScroll = useRef(null);
  // The view stays mounted from one macro to the next: another macro opens at its top,
  // with its tool row in view, while changes of the same macro keep the place.
  useLayoutEffect(() => {
    if (stepsScroll.current) stepsScroll.current.scrollTop = 0;
  }, [id]);
  // A long macro's rows, their styles and their painting take a frame of their own, after
  // the one that shows its header and lays out the list: together they were one frame of
  // some 40 ms. Changes of the same macro draw them at once.
  const rowsDrawn = useAfterFirstPaint(id, events.length >= LONG_MACRO_STEPS);

  const store = useAppStore.getState;
  const handlers = useMemo(
    () => ({
      onUpdate: (index, event) => store().updateMacroEvent(id, index, event).catch(logFailure('updateMacroEvent')),
      onInsert: (index, event) => store().insertMacroEvent(id, index, event).catch(logFailure('insertMacroEvent')),
      onDelete: (index) => store().deleteMacroEvent(id, index).catch(logFailure('deleteMacroEvent')),
      onDeleteRange: (start, count) =>
        store().deleteMacroEventRange(id, start, count).catch(logFailure('deleteMacroEventRange')),
      onMove: (from, to) => store().moveMacroEvent(id, from, to).catch(logFailure('moveMacroEvent')),
    }),
    [id, store],
  );

  const toggleGrouping = () => {
    setGrouping((on) => {
      storeGroupingFlag(!on);
      return !on;
    });
  };
  const convert = useCallback(async () => {
    setConverting(true);
    try {
      const content = await commands.macroToScript(id);
      await store().saveScript(`${macro.name}_SCR`, content);
    } catch (error) {
      logFailure('macroToScript')(error);
    } finally {
      setConverting(false);
    }
  }, [id, macro.name, store]);

  const groupingText = t(grouping ? 'editor.ungroup_moves' : 'editor.group_moves');
  return (
    <div data-testid="macro-view" className="flex h-full min-h-0 flex-col">
      <ItemHeader
        name={macro.name}
        description={macro.description ?? ''}
        accentColor="blue"
        height={headerHeight}
        onNameSave={(name) => store().renameMacro(id, name).catch(logFailure('renameMacro'))}
        onDescSave={(description) =>
          commands.setMacroDescription(id, description).catch(logFailure('setMacroDescription'))
        }
      />
      <PanelResizer direction="vertical" onResize={onHeaderResize} />
      <div ref={stepsScroll} data-testid="macro-steps-scroll" className="min-h-0 flex-1 overflow-y-auto">
        <div className="flex items-center gap-2 whitespace-nowrap px-3 py-2 text-xs text-slate-400">
          <span title={t('editor.steps')} className="min-w-0 truncate font-semibold uppercase tracking-wide">
            {t('editor.steps')}
          </span>
          <span className="flex-1" />
          <span data-testid="step-count" className="shrink-0 tabular-nums">{events.length}</span>
          <button type="button" title={`🖱 ${groupingText}`} onClick={toggleGrouping} className="min-w-0 truncate rounded bg-slate-700 px-2 py-0.5 text-slate-200 hover:bg-slate-600">
            🖱 {groupingText}
          </button>
          <button
            type="button"
            disabled={converting || events.length === 0}
            onClick={convert}
            title={t(converting ? 'editor.converting' : 'editor.to_scr')}
            className="min-w-0 truncate rounded bg-purple-700 px-2 py-0.5 text-white hover:bg-purple-600 disabled:cursor-not-allowed disabled:opacity-40"
          >
            {t(converting ? 'editor.converting' : 'editor.to_scr')}
          </button>
        </div>
        <PlayedSteps events={events} groupMouseMoves={grouping} rowsDrawn={rowsDrawn} {...handlers} />
      </div>
    </div>
  );
}
