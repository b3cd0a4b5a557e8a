import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createFakeNative } from '../../../src/testing/fakeNative.js';
import UpdateDialog from '../../../src/components/dialogs/UpdateDialog.jsx';
import { progressPercent } from '../../../src/components/dialogs/updateProgress.js';
import { renderDialog, settle } from './dialogKit.jsx';

const CHECK = 'plugin:updater|check';
const INSTALL = 'plugin:updater|download_and_install';
const release = { version: '0.9.1', body: 'Faster playback.\nFewer crashes.', date: '2026-12-01T09:00:00Z' };
const feed = (overrides = {}) => ({ release, contentLength: 3000, chunks: [1000, 1000, 1000], ...overrides });

const panel = () => screen.getByTestId('update-dialog');
const buttons = () => [...panel().querySelectorAll('button')].map((button) => button.textContent);
const progressText = () => screen.getByText(/^Downloading…/).textContent;
const barWidth = () => screen.getByTestId('update-progress-bar').style.width;

// The dialog with the native download held open, so the test sends its messages itself.
async function withHeldDownload(updater = feed()) {
  const fake = createFakeNative({ seed: { updater } });
  fake.override(INSTALL, () => null);
  const held = fake.hold(INSTALL);
  const rendered = await renderDialog(<UpdateDialog onClose={() => {}} />, { fake });
  fireEvent.click(screen.getByText('Download and Install'));
  await settle();
  const send = async (event, data = {}) => {
    fake.sendOnChannel(INSTALL, 'onEvent', { event, data });
    await settle();
  };
  return { ...rendered, held, send };
}

afterEach(() => vi.restoreAllMocks());

describe('update dialog states', () => {
  it('checks as it opens: checking, then idle when nothing is newer; Check Again asks again', async () => {
    const fake = createFakeNative({ seed: { updater: feed({ release: null }) } });
    const hold = fake.hold(CHECK);
    const onClose = vi.fn();
    await renderDialog(<UpdateDialog onClose={onClose} />, { fake });
    expect(panel()).toHaveTextContent('Checking…');
    expect(buttons()).toEqual(['✕']);
    hold.release();
    await settle();
    expect(panel()).toHaveTextContent('You are using the latest version.');
    expect(buttons()).toEqual(['✕', 'Check Again', 'Close']);
    fireEvent.click(screen.getByText('Check Again'));
    await settle();
    expect(fake.callsOf(CHECK)).toHaveLength(2);
    fireEvent.click(screen.getByText('Close'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('shows the new version and its notes with their line breaks; none without notes', async () => {
    await renderDialog(<UpdateDialog onClose={() => {}} />, { seed: { updater: feed() } });
    expect(panel()).toHaveTextContent('New version 0.9.1 is available');
    expect(screen.getByTestId('update-notes').textContent).toBe('Faster playback.\nFewer crashes.');
    expect(buttons()).toEqual(['✕', 'Later', 'Download and Install']);

    await renderDialog(<UpdateDialog onClose={() => {}} />, {
      seed: { updater: feed({ release: { ...release, body: '' } }) }, lang: 'ja',
    });
    expect(screen.getAllByTestId('update-dialog')[1]).toHaveTextContent('新しいバージョン 0.9.1 が利用可能です');
    expect(screen.getAllByTestId('update-notes')).toHaveLength(1);
  });

  it('shows a failed check as its text; Retry checks again', async () => {
    const fake = createFakeNative({ seed: { updater: feed() } });
    fake.failNext(CHECK, 'Fetching https://example.com/latest.json failed: Could not resolve host');
    await renderDialog(<UpdateDialog onClose={() => {}} />, { fake });
    expect(panel()).toHaveTextContent('Fetching https://example.com/latest.json failed: Could not resolve host');
    expect(buttons()).toEqual(['✕', 'Retry', 'Close']);
    fireEvent.click(screen.getByText('Retry'));
    await settle();
    expect(panel()).toHaveTextContent('New version 0.9.1 is available');
  });

  it.each([
    ['en', 'Automatic updates are not set up in this build.'],
    ['ja', 'このビルドでは自動アップデートは設定されていません。'],
  ])('tells a build without an update key so as a notice in %s, with Close only', async (lang, notice) => {
    const onClose = vi.fn();
    await renderDialog(<UpdateDialog onClose={onClose} />, { seed: { updater: null }, lang });
    expect(screen.getByTestId('update-unconfigured')).toHaveTextContent(notice);
    expect(screen.getByTestId('update-unconfigured').className).not.toMatch(/red/);
    expect(panel()).not.toHaveTextContent('signing key');
    expect(buttons()).toEqual(['✕', lang === 'ja' ? '閉じる' : 'Close']);
    fireEvent.click(screen.getByText(lang === 'ja' ? '閉じる' : 'Close'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('downloads, installs and restarts against the fake feed', async () => {
    const { fake } = await renderDialog(<UpdateDialog onClose={() => {}} />, { seed: { updater: feed() } });
    fireEvent.click(screen.getByText('Download and Install'));
    await settle();
    expect(panel()).toHaveTextContent('Installation complete. Restarting to apply the update.');
    expect(buttons()).toEqual(['✕', 'Restart']);
    // The update passed back is the one the second check answered, with its channel.
    expect(fake.callsOf(INSTALL)[0].args).toEqual({ id: 'update-2', onEvent: { __dovrenikChannel: 1 } });
    expect(fake.state.installs).toBe(1);
    fireEvent.click(screen.getByText('Restart'));
    await settle();
    expect(fake.callsOf('plugin:process|restart')).toHaveLength(1);
  });

  it('shows a failed install as its text', async () => {
    const fake = createFakeNative({ seed: { updater: feed() } });
    fake.failNext(INSTALL, "The update's signature does not match its content");
    await renderDialog(<UpdateDialog onClose={() => {}} />, { fake });
    fireEvent.click(screen.getByText('Download and Install'));
    await settle();
    expect(panel()).toHaveTextContent("The update's signature does not match its content");
    expect(buttons()).toEqual(['✕', 'Retry', 'Close']);
  });

  it('stays on the available version when the second check finds nothing', async () => {
    const fake = createFakeNative({ seed: { updater: feed() } });
    await renderDialog(<UpdateDialog onClose={() => {}} />, { fake });
    fake.state.updater.release = null;
    fireEvent.click(screen.getByText('Download and Install'));
    await settle();
    expect(panel()).toHaveTextContent('New version 0.9.1 is available');
    expect(fake.callsOf(INSTALL)).toHaveLength(0);
  });

  it('closes from ✕, never from a click beside the panel', async () => {
    const onClose = vi.fn();
    await renderDialog(<UpdateDialog onClose={onClose} />, { seed: { updater: feed() } });
    fireEvent.click(panel());
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByLabelText('✕'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('download progress', () => {
  it('rounds 3 × 1,000 bytes of 3,000 to 0, 33, 67 and 100 %', async () => {
    const { send } = await withHeldDownload();
    await send('Started', { contentLength: 3000 });
    const seen = [[progressText(), barWidth()]];
    for (let chunk = 0; chunk < 3; chunk += 1) {
      await send('Progress', { chunkLength: 1000 });
      seen.push([progressText(), barWidth()]);
    }
    expect(seen).toEqual([
      ['Downloading… 0%', '0%'], ['Downloading… 33%', '33%'], ['Downloading… 67%', '67%'], ['Downloading… 100%', '100%'],
    ]);
    expect(buttons()).toEqual(['✕']);
    await send('Finished');
    expect(panel()).toHaveTextContent('Installation complete.');
  });

  it('stays at 0 % while the size is unknown', async () => {
    const { send } = await withHeldDownload();
    await send('Started');
    await send('Progress', { chunkLength: 500 });
    await send('Progress', { chunkLength: 5000 });
    expect(progressText()).toBe('Downloading… 0%');
    expect(barWidth()).toBe('0%');
  });

  it('ignores a second press before the download starts: one check and one download', async () => {
    const fake = createFakeNative({ seed: { updater: feed() } });
    fake.override(INSTALL, () => null);
    fake.hold(INSTALL);
    await renderDialog(<UpdateDialog onClose={() => {}} />, { fake });
    const button = screen.getByText('Download and Install');
    fireEvent.click(button);
    fireEvent.click(button);
    await settle();
    fireEvent.click(button);
    await settle();
    expect(fake.callsOf(CHECK)).toHaveLength(2);
    expect(fake.callsOf(INSTALL)).toHaveLength(1);
  });

  it('closing during a download leaves it running and shows nothing more', async () => {
    const fake = createFakeNative({ seed: { updater: feed() } });
    fake.override(INSTALL, () => null);
    const held = fake.hold(INSTALL);
    fake.install(window, 'main');
    const error = vi.spyOn(console, 'error');
    function Host() {
      const [open, setOpen] = useState(true);
      return open ? <UpdateDialog onClose={() => setOpen(false)} /> : <p>closed</p>;
    }
    render(<Host />);
    await settle();
    fireEvent.click(screen.getByText('Download and Install'));
    await settle();
    fake.sendOnChannel(INSTALL, 'onEvent', { event: 'Started', data: { contentLength: 3000 } });
    await settle();
    fireEvent.click(screen.getByLabelText('✕'));
    expect(screen.getByText('closed')).toBeInTheDocument();
    await act(async () => {
      fake.sendOnChannel(INSTALL, 'onEvent', { event: 'Progress', data: { chunkLength: 3000 } });
      fake.sendOnChannel(INSTALL, 'onEvent', { event: 'Finished', data: {} });
      held.release();
    });
    await settle();
    expect(screen.queryByTestId('update-dialog')).toBeNull();
    expect(error).not.toHaveBeenCalled();
  });

  it('closing while the second check is under way starts no download', async () => {
    const fake = createFakeNative({ seed: { updater: feed() } });
    fake.install(window, 'main');
    function Host() {
      const [open, setOpen] = useState(true);
      return open ? <UpdateDialog onClose={() => setOpen(false)} /> : <p>closed</p>;
    }
    render(<Host />);
    await settle();
    const held = fake.hold(CHECK);
    fireEvent.click(screen.getByText('Download and Install'));
    await fake.waitForHeld(1);
    fireEvent.click(screen.getByLabelText('✕'));
    await act(async () => held.release());
    await settle();
    expect(fake.callsOf(CHECK)).toHaveLength(2);
    expect(fake.callsOf(INSTALL)).toHaveLength(0);
  });

  it('computes whole percentages', () => {
    expect([progressPercent(0, 3000), progressPercent(1000, 3000), progressPercent(2000, 3000),
      progressPercent(3000, 3000), progressPercent(10, 0)]).toEqual([0, 33, 67, 100, 0]);
  });
});
