import { describe, expect, it } from 'vitest';
import app from '../../../../config/app.json' with { type: 'json' };
import contract from '../../../../contract/commands.json' with { type: 'json' };
import { createFakeModel } from '../../../src/testing/fakeModel.js';
import { createFakeNative } from '../../../src/testing/fakeNative.js';
import { answerFault, payloadFault, shapeFault } from '../../../src/testing/shapes.js';

const M1 = '00000000-0000-4000-8000-0000000000a1';

describe('the fake native side as a test rig', () => {
  it('has a body for exactly the commands of the contract description', () => {
    const commands = Object.keys(createFakeModel().bodies).filter((name) => !name.startsWith('plugin:'));
    expect(commands.sort()).toEqual(contract.commands.map((command) => command.name).sort());
  });

  it('records every call in order with a copy of its arguments and the window it came from', async () => {
    const fake = createFakeNative();
    const args = { key: 'F8' };
    await fake.bridgeFor('main').invoke('set_record_hotkey', args);
    args.key = 'changed later';
    await fake.bridgeFor('mini_player').invoke('is_playing');
    expect(fake.calls).toEqual([
      { label: 'main', name: 'set_record_hotkey', args: { key: 'F8' } },
      { label: 'mini_player', name: 'is_playing', args: {} },
    ]);
  });

  it('fails a call once or every time, with the given text', async () => {
    const fake = createFakeNative();
    const bridge = fake.bridgeFor('main');
    fake.failNext('list_macros', 'once');
    await expect(bridge.invoke('list_macros')).rejects.toBe('once');
    await expect(bridge.invoke('list_macros')).resolves.toEqual([]);
    fake.fail('get_settings', 'always');
    await expect(bridge.invoke('get_settings')).rejects.toBe('always');
    await expect(bridge.invoke('get_settings')).rejects.toBe('always');
  });

  it('holds answers back and releases them in any order, each computed when released', async () => {
    const fake = createFakeNative({ seed: { macros: [{ id: M1, name: 'm' }] } });
    const bridge = fake.bridgeFor('main');
    fake.hold('list_macros', 2);
    const order = [];
    const first = bridge.invoke('list_macros').then((list) => order.push(['first', list.length]));
    const second = bridge.invoke('list_macros').then((list) => order.push(['second', list.length]));
    await fake.waitForHeld(2);
    await bridge.invoke('delete_macro', { id: M1 });
    fake.releaseHeld();
    await Promise.all([first, second]);
    expect(order).toEqual([['second', 0], ['first', 0]]);
  });

  it('sends the events of a command after its answer, to every window that listens', async () => {
    const fake = createFakeNative({ seed: { macros: [{ id: M1, name: 'played' }] } });
    const seen = [];
    const main = fake.bridgeFor('main');
    await main.listen('playback_stopped', (record) => seen.push(['main', record.payload]));
    const remove = await fake.bridgeFor('mini_player').listen('playback_stopped', (record) => seen.push(['mini', record.payload]));
    await main.invoke('start_playback', { id: M1, speed: 1, loopCount: 1 });
    await main.invoke('stop_playback').then(() => seen.push(['answered']));
    await new Promise((r) => setTimeout(r, 0));
    expect(seen).toEqual([['answered'], ['main', 'played'], ['mini', 'played']]);
    remove();
    fake.emit('playback_stopped', 'again');
    expect(seen.at(-1)).toEqual(['main', 'again']);
    expect(fake.finishRun('macro')).toBe(false);
  });

  it('hands a function argument to the body as a channel and records its mark', async () => {
    const fake = createFakeNative();
    fake.override('plugin:updater|download_and_install', (args, send, state, channels) => {
      channels.onEvent({ event: 'Started', data: { contentLength: 2000 } });
      channels.onEvent({ event: 'Progress', data: { chunkLength: 1000 } });
      channels.onEvent({ event: 'Finished' });
      return null;
    });
    const heard = [];
    await fake.bridgeFor('main').invoke('plugin:updater|download_and_install',
      { onEvent: (message) => heard.push(message), update: { version: '1.0.0' } });
    expect(heard.map((message) => message.event)).toEqual(['Started', 'Progress', 'Finished']);
    expect(fake.callsOf('plugin:updater|download_and_install')[0].args).toEqual({
      onEvent: { __dovrenikChannel: 1 }, update: { version: '1.0.0' },
    });
  });

  it('answers plugin names as the permission table and the native handlers do', async () => {
    const bridge = createFakeNative().bridgeFor('mini_player');
    await expect(bridge.invoke('plugin:app|name')).resolves.toBe('dovrenik');
    await expect(bridge.invoke('plugin:window|set_size', {})).rejects.toBe(
      'Command plugin:window|set_size not allowed by ACL');
    await expect(bridge.invoke('plugin:updater|check', {})).rejects.toBe(
      'Updates are not configured for this build: it was built without an update signing key.');
    await expect(bridge.invoke('plugin:event|listen', { event: 'x' })).resolves.toEqual(expect.any(Number));
    await expect(bridge.invoke('plugin:shell|open', { path: 'https://example.com' })).resolves.toBe(null);
    await expect(bridge.invoke('plugin:shell|open', { path: 'file:///etc/passwd' })).rejects.toBe(
      'このアドレスは開けません: file:///etc/passwd');
  });

  it('models the updater over a seeded feed, its download arriving on the channel', async () => {
    const fake = createFakeNative({
      seed: { updater: { release: { version: '1.0.0', body: '' }, contentLength: 10, chunks: [4, 6] } },
    });
    const bridge = fake.bridgeFor('main');
    const update = await bridge.invoke('plugin:updater|check', {});
    expect(update).toMatchObject({ version: '1.0.0', currentVersion: app.version });
    const messages = [];
    await bridge.invoke('plugin:updater|download_and_install', { id: update.id, onEvent: (m) => messages.push(m) });
    expect(messages.map((m) => [m.event, m.data])).toEqual([
      ['Started', { contentLength: 10 }], ['Progress', { chunkLength: 4 }], ['Progress', { chunkLength: 6 }],
      ['Finished', {}],
    ]);
    fake.sendOnChannel('plugin:updater|download_and_install', 'onEvent', { event: 'Finished', data: {} });
    expect(messages).toHaveLength(5);
    await expect(bridge.invoke('plugin:updater|download_and_install', { id: 'other', onEvent: () => {} }))
      .rejects.toBe('This update is not known; check for updates again.');
    await bridge.invoke('plugin:process|restart', {});
    expect(fake.state.restarts).toBe(1);
  });
});

describe('the described records the fake answers in', () => {
  const step = { ref: 'MacroEvent' };
  it.each([
    ['a mouse-button step', step, { type: 'mouse_down', delay: 0, button: 'left' }, null],
    ['a mouse-button step with a position', step, { type: 'mouse_down', delay: 0, button: 'left', x: 1 },
      'the value has the keys delay, button, x, not delay, button'],
    ['a step of no type', step, { type: 'click', delay: 0 }, 'the value is no MacroEvent: its type is "click"'],
    ['a button of no name', step, { type: 'mouse_up', delay: 0, button: 'back' },
      'the value.button is "back", no MouseButton'],
    ['keys out of order', { ref: 'ImageMeta' }, { filename: 'a.png', name: 'a' },
      'the value has the keys filename, name, not name, filename'],
    ['a negative count', { ref: 'ParseError' }, { line: -1, message: 'm' }, 'the value.line is no u64'],
    ['a time that is none', { list: { ref: 'ScriptMeta' } }, [{ id: 'i', name: 'n', updated_at: 'now', folder: null }],
      'the value[0].updated_at is no time'],
  ])('%s', (_, type, value, fault) => {
    expect(shapeFault(type, value)).toBe(fault);
  });

  it('names the answer or event a fault is in', () => {
    expect(answerFault('is_playing', 'no')).toBe('the answer of is_playing is no boolean');
    expect(payloadFault('schedule_triggered', { id: 's', target_type: 'macro', target_id: 't', speed: 1, loop_count: 1 }))
      .toBe('the payload of schedule_triggered has the keys id, target_type, target_id, speed, loop_count, not ' +
        'schedule_id, target_type, target_id, speed, loop_count');
    expect(payloadFault('playback_stoped', 'done')).toBe('playback_stoped is no event of contract/events.json');
  });
});
