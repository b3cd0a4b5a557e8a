import { act, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../../src/store/useAppStore.js';
import { macro, openItemMenu, renderSidebar, rowNames, rowOf, script, settle } from './sidebarTestKit.jsx';

describe('list, search and folders', () => {
  it('shows the empty texts of each tab with the record hot key', async () => {
    const { user } = await renderSidebar();
    expect(screen.getByText('No macros')).toBeInTheDocument();
    expect(screen.getByText('Press F9 to start recording')).toBeInTheDocument();
    expect(screen.queryByPlaceholderText('🔍 Search…')).toBeNull();
    await user.click(screen.getByText('SCR'));
    expect(screen.getByText('No scripts')).toBeInTheDocument();
    expect(screen.getByText('Click "New Script" above')).toBeInTheDocument();
  });

  it('searches names only, per tab, quoting the text as typed when nothing matches', async () => {
    const { user } = await renderSidebar({
      macros: [macro('Report', 'login'), macro('Login Flow'), macro('logout')],
      scripts: [script('Login script')],
    });
    const search = screen.getByPlaceholderText('🔍 Search…');
    await user.type(search, ' LOG');
    expect(rowNames()).toEqual(['logout', 'Login Flow']);
    await user.clear(search);
    await user.type(search, ' nothing here ');
    expect(screen.getByText('No macros matching " nothing here "')).toBeInTheDocument();
    await user.click(screen.getByText('SCR'));
    expect(screen.getByPlaceholderText('🔍 Search…')).toHaveValue('');
    await user.click(screen.getByText('REC'));
    expect(screen.getByPlaceholderText('🔍 Search…')).toHaveValue(' nothing here ');
  });

  it('shares collapsed folder names between tabs, and a search inside a collapsed folder shows its header alone', async () => {
    const { user } = await renderSidebar({
      macros: [macro('m1', 'shared'), macro('m2', 'other')],
      scripts: [script('s1', 'shared')],
    });
    await user.click(screen.getByText('📁 shared'));
    expect(rowNames()).toEqual(['m2']);
    await user.type(screen.getByPlaceholderText('🔍 Search…'), 'm1');
    expect(screen.getByText('📁 shared')).toBeInTheDocument();
    expect(screen.queryByText('📁 other')).toBeNull();
    expect(rowNames()).toEqual([]);
    await user.click(screen.getByText('SCR'));
    expect(screen.getByText('📁 shared').previousSibling).toHaveTextContent('▶');
    expect(rowNames()).toEqual([]);
    await user.click(screen.getByText('📁 shared'));
    expect(rowNames()).toEqual(['s1']);
  });

  it('deletes a folder after asking, moving every item of it (search ignored) to the root at once', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValue(true);
    const inside = [macro('a', 'work'), macro('b', 'work'), macro('c', 'work')];
    const { fake, user } = await renderSidebar({ macros: [...inside, macro('d', 'Work'), macro('e')] });
    await user.type(screen.getByPlaceholderText('🔍 Search…'), 'a');
    await user.click(screen.getByText('📁 work'));
    const header = screen.getByText('📁 work').parentElement;
    await user.click(within(header).getByTitle('Delete folder'));
    expect(confirm).toHaveBeenLastCalledWith('Delete folder "work"? (Items will be moved to root)');
    expect(fake.callsOf('set_macro_folder')).toHaveLength(0);
    fake.hold('set_macro_folder', 3);
    await user.click(within(header).getByTitle('Delete folder'));
    // All three are under way before any has answered.
    expect(fake.held.map((entry) => entry.args)).toEqual(
      expect.arrayContaining(inside.map((item) => ({ id: item.id, folder: null }))),
    );
    fake.releaseAll();
    await settle();
    await user.clear(screen.getByPlaceholderText('🔍 Search…'));
    expect(screen.queryByText('📁 work')).toBeNull();
    expect(screen.getByText('📁 Work')).toBeInTheDocument();
  });

  it('lists once more after every change of a folder deletion has answered, so a stale listing cannot win', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const inside = [macro('a', 'work'), macro('b', 'work')];
    const { fake, user } = await renderSidebar({ macros: inside });
    // The first listing answers with the library as it was before any change.
    const before = fake.model.bodies.list_macros({}, () => {}, fake.state);
    let listings = 0;
    fake.override('list_macros', (args, send, state) => {
      listings += 1;
      return listings === 1 ? before : fake.model.bodies.list_macros(args, send, state);
    });
    fake.failNext('set_macro_folder', 'マクロ一時ファイルの書き込みに失敗しました');
    await user.click(within(screen.getByText('📁 work').parentElement).getByTitle('Delete folder'));
    await settle();
    // The first change (of "b") was refused, "a" left the folder.
    expect(fake.calls.slice(-1)[0].name).toBe('list_macros');
    expect(rowNames()).toEqual(['a', 'b']);
    expect(screen.getByText('📁 work')).toBeInTheDocument();
    expect(useAppStore.getState().macros.map((entry) => entry.folder)).toEqual([null, 'work']);
  });

  it('keeps a folder name collapsed after the folder is deleted', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const { user } = await renderSidebar({ macros: [macro('a', 'work'), macro('b')] });
    await user.click(screen.getByText('📁 work'));
    await user.click(within(screen.getByText('📁 work').parentElement).getByTitle('Delete folder'));
    await settle();
    const menu = await openItemMenu(user, 'b');
    await user.click(within(menu).getByText('Move to folder'));
    await user.type(within(menu).getByPlaceholderText('Folder name'), 'work{Enter}');
    await settle();
    expect(rowNames()).toEqual(['a']);
  });

  it('keeps the display order when the store reorders, and puts new items in front', async () => {
    const { user } = await renderSidebar({ macros: [macro('old'), macro('mid'), macro('new')] });
    expect(rowNames()).toEqual(['new', 'mid', 'old']);
    const menu = await openItemMenu(user, 'old');
    await user.click(within(menu).getByText('Rename'));
    await user.type(screen.getByTestId('rename-field'), '!{Enter}');
    await settle();
    expect(useAppStore.getState().macros[0].name).toBe('old!');
    expect(rowNames()).toEqual(['new', 'mid', 'old!']);
    await act(async () => {
      await useAppStore.getState().startRecording();
      await useAppStore.getState().stopRecording('fresh');
    });
    expect(rowNames()).toEqual(['fresh', 'new', 'mid', 'old!']);
  });
});

describe('lists changed by another writer', () => {
  it("takes in what was created and deleted elsewhere at the page's own next listing, keeping the order, folds, search and selection", async () => {
    const { fake, user } = await renderSidebar({
      macros: [macro('old'), macro('mid'), macro('new'), macro('hidden', 'work')],
    });
    const rename = async (from, to) => {
      const menu = await openItemMenu(user, from);
      await user.click(within(menu).getByText('Rename'));
      await user.type(screen.getByTestId('rename-field'), `${to}{Enter}`);
      await settle();
    };
    await rename('old', '!');
    await user.click(screen.getByText('📁 work'));
    await user.click(rowOf('new'));
    await settle();
    await user.type(screen.getByPlaceholderText('🔍 Search…'), 'd');
    // The rename put "old!" first in the store's list; the display keeps it last.
    expect(useAppStore.getState().macros[0].name).toBe('old!');
    expect(rowNames()).toEqual(['mid', 'old!']);
    const selected = useAppStore.getState().selectedId;

    const agent = { ...macro('agent made') };
    fake.state.macros.set(agent.id, { ...agent, events: [], version: 1, description: '', coord_origin: null,
      created_at: '2099-01-01T00:00:00Z', updated_at: '2099-01-01T00:00:00Z', order: 1000 });
    fake.state.macros.delete(useAppStore.getState().macros.find((entry) => entry.name === 'mid').id);
    await settle();
    // Nothing tells the page: the list stays as it was listed.
    expect(rowNames()).toEqual(['mid', 'old!']);

    await rename('old!', '!');
    expect(rowNames()).toEqual(['agent made', 'old!!']);
    expect(screen.getByText('📁 work').previousSibling).toHaveTextContent('▶');
    expect(screen.getByPlaceholderText('🔍 Search…')).toHaveValue('d');
    expect(useAppStore.getState().selectedId).toBe(selected);
    await user.clear(screen.getByPlaceholderText('🔍 Search…'));
    expect(rowNames()).toEqual(['agent made', 'new', 'old!!']);
  });
});

describe('selection and tabs', () => {
  it('asks before leaving unsaved script text, and skips the question for the script already selected', async () => {
    const gamma = script('gamma');
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    const { fake, user } = await renderSidebar({ macros: [macro('alpha')], scripts: [gamma, script('delta')] });
    await user.click(screen.getByText('SCR'));
    await user.click(rowOf('gamma'));
    await settle();
    act(() => useAppStore.setState({ scriptContentDirty: true }));
    await user.click(rowOf('gamma'));
    expect(confirm).not.toHaveBeenCalled();
    await user.click(rowOf('delta'));
    expect(confirm).toHaveBeenCalledWith('You have unsaved changes. Discard them?');
    await user.click(screen.getByText('REC'));
    await user.click(rowOf('alpha'));
    await user.click(screen.getByText('dovrenik'));
    await settle();
    expect(confirm).toHaveBeenCalledTimes(3);
    expect(fake.callsOf('load_script')).toHaveLength(2);
    expect(fake.callsOf('load_macro')).toHaveLength(0);
    expect(useAppStore.getState().selectedScriptId).toBe(gamma.id);
  });

  it('clears every selection field from the title button', async () => {
    const { user } = await renderSidebar({ macros: [macro('alpha')] });
    await user.click(rowOf('alpha'));
    await settle();
    expect(rowOf('alpha').className).toContain('bg-blue-600');
    act(() => useAppStore.setState({ scriptContentDirty: true }));
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await user.click(screen.getByText('dovrenik'));
    expect(useAppStore.getState()).toMatchObject({
      selectedId: null,
      selectedMacro: null,
      selectedScriptId: null,
      selectedScript: null,
      selectionType: null,
      scriptContentDirty: false,
    });
    expect(rowOf('alpha').className).not.toContain('bg-blue-600');
  });

  it('follows the selection type and the recording to a tab, on changes only', async () => {
    const gamma = script('gamma');
    const { user } = await renderSidebar({ macros: [macro('alpha')], scripts: [gamma] });
    const active = () => document.querySelector('[aria-pressed="true"]').dataset.tab;
    await act(() => useAppStore.getState().selectScript(gamma.id));
    expect(active()).toBe('scr');
    await user.click(screen.getByText('REC'));
    expect(active()).toBe('rec');
    await user.click(screen.getByText('SCR'));
    await act(() => useAppStore.getState().startRecording());
    expect(active()).toBe('rec');
    await user.click(screen.getByText('SCR'));
    expect(active()).toBe('scr');
  });
});
