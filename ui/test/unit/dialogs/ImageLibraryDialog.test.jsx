import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createFakeNative } from '../../../src/testing/fakeNative.js';
import ImageLibraryDialog from '../../../src/components/dialogs/ImageLibraryDialog.jsx';
import { argsOf, renderDialog, settle } from './dialogKit.jsx';

const names = () => screen.queryAllByTestId('image-row').map((row) => row.querySelector('.font-mono').textContent);

afterEach(() => vi.useRealTimers());

describe('image library', () => {
  it('lists with thumbnails, deletes without asking and counts what is left', async () => {
    const { fake } = await renderDialog(<ImageLibraryDialog onClose={() => {}} />, { seed: { images: ['ok_button', 'close'] } });
    expect(names()).toEqual(['close', 'ok_button']);
    expect(screen.getByText('ok_button.png')).toBeInTheDocument();
    expect(screen.getAllByRole('img').map((img) => img.getAttribute('src').startsWith('data:image/png;base64,'))).toEqual([true, true]);
    expect(screen.getByTestId('images-count')).toHaveTextContent('2 image(s)');
    for (let left = 1; left >= 0; left -= 1) {
      fireEvent.click(screen.getAllByTitle('Delete')[0]);
      await settle();
      expect(screen.getByTestId('images-count')).toHaveTextContent(`${left} image(s)`);
    }
    expect(argsOf(fake, 'delete_image')).toEqual([{ name: 'close' }, { name: 'ok_button' }]);
    expect(screen.getByText('No registered images')).toBeInTheDocument();
  });

  it('keeps the list and the placeholder when the native side fails', async () => {
    const { fake } = await renderDialog(<ImageLibraryDialog onClose={() => {}} />, { seed: { images: ['a'] } });
    fake.failNext('delete_image', '画像の削除に失敗しました');
    fireEvent.click(screen.getByTitle('Delete'));
    await settle();
    expect(names()).toEqual(['a']);
    expect(fake.callsOf('list_images')).toHaveLength(1);
  });

  it('shows "…" for a thumbnail that cannot be read', async () => {
    const fake = createFakeNative({ seed: { images: ['b'] } });
    fake.fail('get_image_base64', "画像 'b' が見つかりません");
    await renderDialog(<ImageLibraryDialog onClose={() => {}} />, { fake });
    expect(screen.queryByRole('img')).toBeNull();
    expect(screen.getByTestId('image-row')).toHaveTextContent('…');
  });

  it('closes from the backdrop, the ✕ and the close button, not from the panel', async () => {
    const onClose = vi.fn();
    await renderDialog(<ImageLibraryDialog onClose={onClose} />);
    fireEvent.click(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByTestId('images-dialog'));
    fireEvent.click(screen.getByTestId('images-dialog'));
    fireEvent.click(screen.getByLabelText('✕'));
    fireEvent.click(screen.getByText('Close'));
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});

describe('capture steps', () => {
  const startCapture = async (arrange = () => {}) => {
    const rendered = await renderDialog(<ImageLibraryDialog onClose={() => {}} />);
    arrange(rendered.fake);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    fireEvent.click(screen.getByTestId('images-capture'));
    return rendered;
  };
  const tick = (ms) => act(async () => vi.advanceTimersByTimeAsync(ms));
  const phase = () => screen.getByTestId('capture-dialog').dataset.phase;

  it('counts 3, 2, 1 a second apart, then captures once and shows the picture', async () => {
    const { fake } = await startCapture();
    expect(screen.queryByTestId('images-dialog')).toBeNull();
    for (const shown of ['3', '2', '1']) {
      expect(screen.getByTestId('capture-counter')).toHaveTextContent(shown);
      expect(fake.callsOf('capture_screen_base64')).toHaveLength(0);
      await tick(1000);
    }
    await tick(300);
    expect(fake.callsOf('capture_screen_base64')).toHaveLength(1);
    expect(phase()).toBe('crop');
    expect(screen.getByTestId('capture-hint')).toHaveTextContent('Drag to select the region');
  });

  it('Cancel in the countdown returns to the library without capturing', async () => {
    const { fake } = await startCapture();
    await tick(1000);
    fireEvent.click(screen.getByText('Cancel'));
    await tick(5000);
    expect(screen.getByTestId('images-dialog')).toBeInTheDocument();
    expect(fake.callsOf('capture_screen_base64')).toHaveLength(0);
  });

  it('a failed capture shows its text in the capturing phase with a way back', async () => {
    await startCapture((fake) => fake.failNext('capture_screen_base64', 'モニターが見つかりません'));
    for (let second = 0; second < 3; second += 1) await tick(1000);
    await tick(300);
    expect(phase()).toBe('capture');
    expect(screen.getByTestId('capture-error')).toHaveTextContent('モニターが見つかりません');
    fireEvent.click(screen.getByText('Close'));
    expect(screen.getByTestId('images-dialog')).toBeInTheDocument();
  });
});
