// What must happen before the selected script runs, set by the module that holds the
// editor's unsaved text (the draft store); until then nothing. Kept apart so that the
// application store, which calls it, need not import the module that imports it.

/** @type {(id: string) => Promise<void>} */
let preparation = async () => {};

/** @param {(id: string) => Promise<void>} prepare */
export function setScriptRunPreparation(prepare) {
  preparation = prepare;
}

// Resolves once the script `id` may run; rejects with the reason it may not.
export function prepareScriptRun(id) {
  return preparation(id);
}
