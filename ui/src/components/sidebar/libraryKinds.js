import { useAppStore } from '../../store/useAppStore.js';

// The store actions behind one tab, so the list, its menu and its folders work the
// same way on macros and scripts. Read at call time: the actions are the store's own.
const actions = () => useAppStore.getState();

export const macroLibrary = {
  kind: 'macro',
  select: (id) => actions().selectMacro(id),
  setFolder: (id, folder) => actions().setMacroFolder(id, folder),
  rename: (id, name) => actions().renameMacro(id, name),
  duplicate: (id) => actions().duplicateMacro(id),
  remove: (id) => actions().deleteMacro(id),
  reload: () => actions().loadList(),
};

export const scriptLibrary = {
  kind: 'script',
  select: (id) => actions().selectScript(id),
  setFolder: (id, folder) => actions().setScriptFolder(id, folder),
  // Only the name: the description and the content stay as stored.
  rename: (id, name) => actions().updateScript(id, name),
  duplicate: (id) => actions().duplicateScript(id),
  remove: (id) => actions().deleteScript(id),
  reload: () => actions().loadScriptList(),
};
