import { fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import SchedulerDialog from '../../../src/components/dialogs/SchedulerDialog.jsx';
import { argsOf, renderDialog, settle } from './dialogKit.jsx';

process.env.TZ = 'Asia/Tokyo';

const MACRO = { id: '00000000-0000-4000-8000-00000000aa01', name: 'login', events: [] };
const SCRIPT = { id: '00000000-0000-4000-8000-00000000bb01', name: 'report', content: 'WAIT 1' };
const schedule = (changes) => ({
  id: `sched-${Math.random()}`, name: 'nightly', target_type: 'macro', target_id: MACRO.id,
  trigger: { type: 'interval', interval_secs: 5400 }, speed: 1, loop_count: 1, enabled: true,
  created_at: '2026-12-14T00:00:00Z', last_run_at: null, next_run_at: '2026-12-14T14:30:00Z', ...changes,
});

const open = (seed = {}) =>
  renderDialog(<SchedulerDialog onClose={() => {}} />, { seed: { macros: [MACRO], scripts: [SCRIPT], ...seed } });
const set = (testId, value) => fireEvent.change(screen.getByTestId(testId), { target: { value } });
const add = async () => {
  fireEvent.click(screen.getByTestId('schedule-add'));
  await settle();
};
const message = () => screen.queryByTestId('schedule-message')?.textContent ?? null;

afterEach(() => vi.useRealTimers());

describe('creating a schedule', () => {
  it('checks the name, then the target, then the trigger field, keeping the values typed', async () => {
    const { fake } = await open();
    expect(screen.getByText('No schedules')).toBeInTheDocument();
    fireEvent.click(screen.getByTestId('schedule-new'));
    expect(screen.queryByText('No schedules')).toBeNull();
    set('schedule-name', '  ');
    await add();
    expect(message()).toBe('Please enter a name');
    set('schedule-name', 'focus');
    await add();
    expect(message()).toBe('Please select a target');
    set('schedule-target', MACRO.id);
    set('schedule-target-type', 'script');
    expect(screen.getByTestId('schedule-target')).toHaveValue('');
    await add();
    expect(message()).toBe('Please select a target');
    set('schedule-target', SCRIPT.id);
    set('schedule-trigger', 'window_focus');
    await add();
    expect(message()).toBe('Please enter a window title');
    fireEvent.click(screen.getByText('Cancel'));
    expect(message()).toBeNull();
    fireEvent.click(screen.getByTestId('schedule-new'));
    expect(screen.getByTestId('schedule-name')).toHaveValue('focus');
    expect(screen.getByTestId('schedule-target')).toHaveValue(SCRIPT.id);
    set('schedule-window-title', '  Notepad  ');
    await add();
    expect(argsOf(fake, 'create_schedule')).toEqual([
      { input: { name: 'focus', target_type: 'script', target_id: SCRIPT.id, trigger_type: 'window_focus', speed: 1, loop_count: 1, window_title: 'Notepad' } },
    ]);
    expect(screen.queryByTestId('schedule-form')).toBeNull();
    const row = screen.getByTestId('schedule-row');
    expect(row).toHaveTextContent('report · On "Notepad" focus');
    fireEvent.click(screen.getByTestId('schedule-new'));
    expect(screen.getByTestId('schedule-name')).toHaveValue('');
    expect(screen.getByTestId('schedule-window-title')).toHaveValue('  Notepad  ');
  });

  it('the interval sums hours and minutes; zero is refused on the page', async () => {
    const { fake } = await open();
    fireEvent.click(screen.getByTestId('schedule-new'));
    set('schedule-name', 'repeat');
    set('schedule-target', MACRO.id);
    set('schedule-trigger', 'interval');
    set('schedule-hours', '0');
    set('schedule-minutes', '0');
    await add();
    expect(message()).toBe('Interval must be at least 1 minute');
    set('schedule-hours', '1');
    set('schedule-minutes', '30');
    await add();
    expect(argsOf(fake, 'create_schedule')[0].input.interval_secs).toBe(5400);
    expect(screen.getByTestId('schedule-row')).toHaveTextContent('login · Every 1h 30m');
  });

  it('a cleared run time is refused with its reason and keeps the typed form', async () => {
    const { fake } = await open();
    fireEvent.click(screen.getByTestId('schedule-new'));
    set('schedule-name', 'once');
    set('schedule-target', MACRO.id);
    set('schedule-run-time', '');
    await add();
    expect(message()).toBe('Choose the date and time of the run');
    expect(argsOf(fake, 'create_schedule')).toEqual([]);
    expect(screen.getByTestId('schedule-name')).toHaveValue('once');
  });

  it('the run time starts five minutes after opening and is sent as UTC', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-12-14T01:00:00Z')); // 10:00 in Tokyo
    const { fake } = await open();
    fireEvent.click(screen.getByTestId('schedule-new'));
    expect(screen.getByTestId('schedule-run-time')).toHaveValue('2026-12-14T10:05');
    set('schedule-name', 'once');
    set('schedule-target', MACRO.id);
    await add();
    expect(argsOf(fake, 'create_schedule')[0].input.run_at).toBe('2026-12-14T01:05:00.000Z');
  });

  it('a refusal of the native side is shown and keeps the form; a second click while saving does nothing', async () => {
    const { fake } = await open();
    fireEvent.click(screen.getByTestId('schedule-new'));
    set('schedule-name', 'fast');
    set('schedule-target', MACRO.id);
    set('schedule-speed', '');
    await add();
    expect(message()).toBe('speed は 0.1 〜 10.0 の範囲で指定してください（指定値: 0）');
    set('schedule-speed', '2');
    const held = fake.hold('create_schedule');
    fireEvent.click(screen.getByTestId('schedule-add'));
    await settle();
    expect(screen.getByTestId('schedule-add')).toHaveTextContent('Saving…');
    fireEvent.click(screen.getByTestId('schedule-add'));
    held.release();
    await settle();
    expect(fake.callsOf('create_schedule')).toHaveLength(2);
    expect(screen.getAllByTestId('schedule-row')).toHaveLength(1);
  });
});

describe('schedule rows', () => {
  it('show target, trigger and next run; a disabled row has no next run; a lost target shows its id', async () => {
    const lost = '00000000-0000-4000-8000-00000000dead';
    await open({
      schedules: [
        schedule({ id: 's1' }),
        schedule({ id: 's2', enabled: false }),
        schedule({ id: 's3', target_id: lost, target_type: 'script', trigger: { type: 'once', run_at: '2026-12-14T14:30:00Z' } }),
      ],
    });
    const [first, second, third] = screen.getAllByTestId('schedule-row');
    expect(first).toHaveTextContent('login · Every 1h 30m');
    expect(first).toHaveTextContent('Next: 12/14, 11:30 PM');
    expect(second).not.toHaveTextContent('Next:');
    expect(second.className).toContain('opacity-60');
    expect(third).toHaveTextContent(`${lost} · Once at 12/14, 11:30 PM`);
    expect(within(third).getByText('SCR')).toBeInTheDocument();
  });

  it('switch and delete go to the native side; a refusal shows above the list', async () => {
    const { fake } = await open({ schedules: [schedule({ id: 's1' })] });
    fireEvent.click(screen.getByTitle('Disable'));
    await settle();
    expect(argsOf(fake, 'set_schedule_enabled')).toEqual([{ id: 's1', enabled: false }]);
    expect(screen.getByTitle('Enable')).toHaveAttribute('aria-checked', 'false');
    fake.failNext('delete_schedule', 'スケジュールの保存に失敗しました');
    fireEvent.click(screen.getByTitle('Delete'));
    await settle();
    expect(message()).toBe('スケジュールの保存に失敗しました');
    fireEvent.click(screen.getByTitle('Delete'));
    await settle();
    expect(screen.queryByTestId('schedule-row')).toBeNull();
    expect(screen.getByText('No schedules')).toBeInTheDocument();
  });

  it('shows the Japanese texts', async () => {
    const { view } = await renderDialog(<SchedulerDialog onClose={() => {}} />, {
      lang: 'ja',
      seed: { macros: [MACRO], schedules: [schedule({ id: 's1', trigger: { type: 'window_focus', title: 'メモ帳' } })] },
    });
    expect(view.container.ownerDocument.body).toHaveTextContent('login · 「メモ帳」起動時');
    expect(screen.getByText('スケジューラ')).toBeInTheDocument();
  });
});
