// The page's lint and type check find what they are there to find: each planted source
// below stands in a folder of src/ (never written to disk) and is checked with the same
// configuration `make lint` uses.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Worker } from 'node:worker_threads';
import { ESLint } from 'eslint';
import { describe, expect, it } from 'vitest';

const UI = fileURLToPath(new URL('../..', import.meta.url));

async function lintFindings(file, text) {
  const [result] = await new ESLint({ cwd: UI }).lintText(text, { filePath: path.join(UI, file) });
  return result.messages.map((message) => message.ruleId);
}

describe('import rules', () => {
  it.each([
    ['a feature view importing a hosting view', 'src/components/dialogs/Planted.jsx',
      "import Sidebar from '../sidebar/Sidebar.jsx';\nexport default Sidebar;\n", ['page/import-layers']],
    ['a view importing the shell', 'src/components/mini/Planted.jsx',
      "import { buildEventHandlers } from '../shell/eventTable.js';\nexport default buildEventHandlers;\n", ['page/import-layers']],
    ['two views of one layer', 'src/components/macro/Planted.jsx',
      "import { dialogLayer } from '../dialogs/dialogFlags.js';\nexport default dialogLayer;\n", ['page/import-layers']],
    ['the store importing a component', 'src/store/planted.js',
      "export { errorText } from '../components/shared/failures.js';\n", ['page/import-layers']],
    ['product code importing the fake native side', 'src/components/shell/planted.js',
      "export const load = () => import('../../testing/fakeNative.js');\n", ['page/import-layers']],
    ['a file in a folder without a layer', 'src/components/extra/planted.js', 'export const x = 1;\n',
      ['page/import-layers']],
    ['the bridge read outside the transport', 'src/components/mini/planted.js',
      'export const label = () => window.__dovrenik.label;\n', ['no-restricted-properties']],
    ['the bridge taken apart outside the transport', 'src/store/planted.js',
      'const { __dovrenik } = window;\nexport default __dovrenik;\n', ['no-restricted-properties']],
    ['the shell importing views below it', 'src/components/shell/Planted.jsx',
      "import Sidebar from '../sidebar/Sidebar.jsx';\nimport { errorText } from '../shared/failures.js';\n" +
        'export default [Sidebar, errorText];\n', []],
    ['the transport using the bridge', 'src/native/transport.js',
      'export const label = () => window.__dovrenik.label;\n', []],
  ])('%s', async (_, file, text, findings) => {
    expect(await lintFindings(file, text)).toEqual(findings);
  });
});

// What the type check finds in each planted file (and `elsewhere`), from its own thread.
function typeErrorsOf(planted) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('./typeErrorsWorker.js', import.meta.url), { workerData: planted });
    worker.once('message', resolve);
    worker.once('error', reject);
    worker.once('exit', (code) => reject(new Error(`the type check ended with ${code} before it answered`)));
  });
}

describe('record types', () => {
  const cases = [
    ['a misspelt field of a stored step', 'src/components/macro/plantedStep.js', 'TS2551',
      "import { useAppStore } from '../../store/useAppStore.js';\n" +
        'export const delay = () => useAppStore.getState().selectedMacro?.events[0].dealy;\n'],
    ['a setting read with the wrong type', 'src/components/dialogs/plantedSettings.js', 'TS2322',
      "import { useAppStore } from '../../store/useAppStore.js';\n" +
        '/** @returns {string} */\nexport const port = () => useAppStore.getState().settings.mcp_port;\n'],
    ['a trigger of another shape', 'src/components/dialogs/plantedTrigger.js', 'TS2353',
      "import { triggerText } from './scheduleFormat.js';\n" +
        "export const text = (t) => triggerText({ type: 'interval', interval: 60 }, t, 'en');\n"],
    ['an event payload of another shape', 'src/components/shell/plantedPayload.js', 'TS2322',
      "import { onScheduleTriggered } from './runRules.js';\n" +
        "export const trigger = (store) => onScheduleTriggered(store, { schedule_id: 's', target_type: 'macro', target_id: 'x', speed: 'fast', loop_count: 1 });\n"],
    ['a field that no answer record has', 'src/components/sidebar/plantedAnswer.js', 'TS2339',
      "import { listMacros } from '../../native/commands.js';\n" +
        'export const steps = async () => (await listMacros())[0].steps;\n'],
    ['a position read on a mouse-button step', 'src/components/macro/plantedButton.js', 'TS2339',
      "/** @param {import('../../native/generated/types.js').MacroEvent} step */\n" +
        "export const x = (step) => (step.type === 'mouse_down' ? step.x : 0);\n"],
    ['a listener for an event that nothing sends', 'src/components/mini/plantedListener.js', 'TS2820',
      "import { useEventWiring } from '../shared/useEventWiring.js';\n" +
        "export const wire = () => useEventWiring(['playback_stoped'], () => ({ playback_stoped: () => {} }));\n"],
    ['a window without a handler for an event it listens to', 'src/components/mini/plantedHandlers.js', 'TS2739',
      "/** @type {import('../../native/generated/types.js').MiniPlayerEventHandlers} */\n" +
        'export const handlers = {};\n'],
    ['records used as they are', 'src/components/shell/plantedFine.js', null,
      "import { useAppStore } from '../../store/useAppStore.js';\nimport { onScheduleTriggered } from './runRules.js';\n" +
        "import { triggerText } from '../dialogs/scheduleFormat.js';\n" +
        'export const delay = () => useAppStore.getState().selectedMacro?.events[0].delay;\n' +
        "export const text = (t) => triggerText({ type: 'interval', interval_secs: 60 }, t, 'en');\n" +
        "export const trigger = (store) => onScheduleTriggered(store, { schedule_id: 's', target_type: 'macro', target_id: 'x', speed: 1, loop_count: 1 });\n"],
  ];

  it('fails each misuse where it is, and nothing else', async () => {
    const errors = await typeErrorsOf(Object.fromEntries(cases.map(([, file, , text]) => [file, text])));
    const expected = Object.fromEntries(cases.map(([, file, code]) => [file, code === null ? [] : [code]]));
    expect(errors).toEqual(expected);
  });
});
