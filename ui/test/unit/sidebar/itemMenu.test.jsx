import { fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../../src/store/useAppStore.js';
import { macro, openItemMenu, renderSidebar, rowNames, rowOf, script, settle } from './sidebarTestKit.jsx';

describe('rename in place', () => {
  async function startRename(user, name) {
    const menu = await openItemMenu(user, name);
    await user.click(within(menu).getByText('Rename'));
    return screen.getByTestId('rename-field');
  }

  it.each([
    ['a new name on Enter', '{Enter}', '  Renamed  ', [{ id: 0, name: 'Renamed' }]],
    ['a new name on leaving the field', 'blur', 'Renamed', [{ id: 0, name: 'Renamed' }]],
    ['the current name', '{Enter}', 'alpha', []],
    ['the current name with spaces around it', '{Enter}', '  alpha ', []],
    ['an empty name', '{Enter}', '   ', []],
    ['a new name, then Escape', '{Escape}', 'Renamed', []],
  ])('commits %s', async (_, how, text, expected) => {
    const alpha = macro('alpha');
    const { fake, user } = await renderSidebar({ macros: [alpha, macro('beta')] });
    const field = await startRename(user, 'alpha');
    expect(field).toHaveFocus();
    expect(field).toHaveValue('alpha');
    await user.clear(field);
    await user.type(field, text);
    if (how === 'blur') fireEvent.blur(field);
    else await user.keyboard(how);
    await settle();
    expect(fake.callsOf('rename_macro').map((call) => call.args)).toEqual(
      expected.map((args) => ({ ...args, id: alpha.id })),
    );
    expect(screen.queryByTestId('rename-field')).toBeNull();
  });

  it('refuses a name another macro has with an alert, and allows the name of a script', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const { fake, user } = await renderSidebar({ macros: [macro('alpha'), macro('beta')], scripts: [script('gamma')] });
    let field = await startRename(user, 'alpha');
    await user.clear(field);
    await user.type(field, 'beta{Enter}');
    expect(alert).toHaveBeenCalledWith('This name already exists');
    expect(screen.queryByTestId('rename-field')).toBeNull();
    expect(rowNames()).toContain('alpha');
    field = await startRename(user, 'alpha');
    await user.clear(field);
    await user.type(field, 'gamma{Enter}');
    await settle();
    expect(fake.callsOf('rename_macro').map((call) => call.args.name)).toEqual(['gamma']);
    expect(alert).toHaveBeenCalledTimes(1);
  });

  it('stays in rename mode with the typed text and the reason when the native side refuses', async () => {
    const { fake, user } = await renderSidebar({ macros: [macro('alpha')] });
    const field = await startRename(user, 'alpha');
    const long = 'x'.repeat(201);
    fireEvent.change(field, { target: { value: long } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await settle();
    expect(fake.callsOf('rename_macro')).toHaveLength(1);
    expect(screen.getByTestId('rename-field')).toHaveValue(long);
    expect(screen.getByRole('alert')).toHaveTextContent(/200/);
    // Typing again takes the reason away until the next refusal.
    fireEvent.change(screen.getByTestId('rename-field'), { target: { value: 'shorter' } });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('renames a script by its name alone, and a click in the field selects nothing', async () => {
    const gamma = script('gamma');
    const { fake, user } = await renderSidebar({ scripts: [gamma] });
    await user.click(screen.getByText('SCR'));
    const field = await startRename(user, 'gamma');
    await user.click(field);
    await user.type(field, '2{Enter}');
    await settle();
    expect(fake.callsOf('load_script')).toHaveLength(0);
    expect(fake.callsOf('update_script').map((call) => call.args)).toEqual([{ id: gamma.id, name: 'gamma2' }]);
    expect(rowNames()).toEqual(['gamma2']);
  });
});

describe('item menu', () => {
  it('closes on a press outside and on opening another row, and never selects its row', async () => {
    const { fake, user } = await renderSidebar({ macros: [macro('alpha'), macro('beta')] });
    await openItemMenu(user, 'alpha');
    await user.click(screen.getByText('REC'));
    expect(screen.queryByTestId('item-menu')).toBeNull();
    await openItemMenu(user, 'alpha');
    const second = await openItemMenu(user, 'beta');
    expect(screen.getAllByTestId('item-menu')).toEqual([second]);
    expect(rowOf('beta').contains(second)).toBe(true);
    await user.click(within(rowOf('beta')).getByTitle('Menu'));
    expect(screen.queryByTestId('item-menu')).toBeNull();
    expect(fake.callsOf('load_macro')).toHaveLength(0);
    // A press on a grip is a press outside too, though the drag it starts swallows it.
    await openItemMenu(user, 'alpha');
    fireEvent.pointerDown(within(rowOf('beta')).getByTitle('Drag to reorder'), { button: 0, pointerId: 3 });
    expect(screen.queryByTestId('item-menu')).toBeNull();
    fireEvent.pointerCancel(window, { pointerId: 3 });
  });

  it('asks before deleting; Cancel leaves the menu open, OK deletes and clears the selection', async () => {
    const alpha = macro('alpha');
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    const { fake, user } = await renderSidebar({ macros: [alpha, macro('beta')] });
    await user.click(rowOf('alpha'));
    await settle();
    expect(useAppStore.getState().selectedId).toBe(alpha.id);
    let menu = await openItemMenu(user, 'alpha');
    await user.click(within(menu).getByText('Delete'));
    expect(confirm).toHaveBeenLastCalledWith('Are you sure you want to delete?');
    menu = screen.getByTestId('item-menu');
    await user.click(within(menu).getByText('Delete'));
    expect(screen.queryByTestId('item-menu')).toBeNull();
    await settle();
    expect(fake.callsOf('delete_macro').map((call) => call.args)).toEqual([{ id: alpha.id }]);
    expect(rowNames()).toEqual(['beta']);
    expect(useAppStore.getState()).toMatchObject({ selectedId: null, selectionType: null });
  });

  it('duplicates without waiting, with the stored language ("ja" when none), the copy first in its group', async () => {
    const { fake, user } = await renderSidebar({ macros: [macro('alpha', 'work'), macro('beta')] });
    fake.hold('duplicate_macro');
    const menu = await openItemMenu(user, 'alpha');
    await user.click(within(menu).getByText('Duplicate'));
    expect(screen.queryByTestId('item-menu')).toBeNull();
    fake.releaseAll();
    await settle();
    expect(fake.callsOf('duplicate_macro')[0].args.lang).toBe('ja');
    expect(rowNames()).toEqual(['beta', 'alpha (コピー)', 'alpha']);
  });

  it('lists the other folders of the tab on its folder page, sorted, and moves the item there', async () => {
    const alpha = macro('alpha', 'b-folder');
    const { fake, user } = await renderSidebar({
      macros: [alpha, macro('x', 'a-folder'), macro('y', 'B-folder'), macro('z', 'a-folder')],
      scripts: [script('s', 'script-only')],
    });
    const menu = await openItemMenu(user, 'alpha');
    await user.click(within(menu).getByText('Move to folder'));
    const entries = within(menu)
      .getAllByRole('button')
      .map((button) => button.textContent);
    expect(entries).toEqual(['← Back', '📁B-folder', '📁a-folder', 'Create']);
    await user.click(within(menu).getByText('a-folder'));
    await settle();
    expect(fake.callsOf('set_macro_folder').map((call) => call.args)).toEqual([{ id: alpha.id, folder: 'a-folder' }]);
    expect(screen.queryByTestId('item-menu')).toBeNull();
  });

  it('creates a trimmed new folder; a name of spaces cannot be created', async () => {
    const alpha = macro('alpha');
    const { fake, user } = await renderSidebar({ macros: [alpha] });
    const menu = await openItemMenu(user, 'alpha');
    await user.click(within(menu).getByText('Move to folder'));
    expect(within(menu).getAllByRole('separator')).toHaveLength(1);
    const field = within(menu).getByPlaceholderText('Folder name');
    expect(field).toHaveFocus();
    await user.type(field, '   {Enter}');
    expect(within(menu).getByText('Create')).toBeDisabled();
    expect(fake.callsOf('set_macro_folder')).toHaveLength(0);
    await user.type(field, ' Reports {Enter}');
    await settle();
    expect(fake.callsOf('set_macro_folder').map((call) => call.args)).toEqual([{ id: alpha.id, folder: 'Reports' }]);
    expect(screen.getByText('📁 Reports')).toBeInTheDocument();
  });

  it('closes entirely on Escape in the folder field and reopens on its main page; no other Escape closes it', async () => {
    const { user } = await renderSidebar({ macros: [macro('alpha')] });
    let menu = await openItemMenu(user, 'alpha');
    await user.keyboard('{Escape}');
    expect(screen.getByTestId('item-menu')).toBe(menu);
    await user.click(within(menu).getByText('Move to folder'));
    await user.type(within(menu).getByPlaceholderText('Folder name'), 'half');
    await user.keyboard('{Escape}');
    expect(screen.queryByTestId('item-menu')).toBeNull();
    menu = await openItemMenu(user, 'alpha');
    expect(within(menu).getByText('Move to folder')).toBeInTheDocument();
    await user.click(within(menu).getByText('Move to folder'));
    expect(within(menu).getByPlaceholderText('Folder name')).toHaveValue('');
  });

  it('removes from the folder, the last item taking the group with it; a refusal keeps the menu open', async () => {
    const alpha = macro('alpha', 'solo');
    const { fake, user } = await renderSidebar({ macros: [alpha] });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.failNext('set_macro_folder', 'マクロ一時ファイルの書き込みに失敗しました');
    let menu = await openItemMenu(user, 'alpha');
    await user.click(within(menu).getByText('Remove from folder'));
    await settle();
    menu = screen.getByTestId('item-menu');
    await user.click(within(menu).getByText('Remove from folder'));
    await settle();
    expect(screen.queryByTestId('item-menu')).toBeNull();
    expect(screen.queryByText('📁 solo')).toBeNull();
    expect(fake.callsOf('set_macro_folder').map((call) => call.args)).toEqual([
      { id: alpha.id, folder: null },
      { id: alpha.id, folder: null },
    ]);
    menu = await openItemMenu(user, 'alpha');
    expect(within(menu).queryByText('Remove from folder')).toBeNull();
  });
});
