import { useCallback, useEffect, useState } from 'react';
import * as commands from '../../native/commands.js';
import { useTexts } from '../../i18n/useTexts.js';
import CaptureDialog from './CaptureDialog.jsx';
import DialogFrame from './DialogFrame.jsx';
import ImageThumbnail from './ImageThumbnail.jsx';

// The stored template images: thumbnails, deletion, and the capture of a new one, which
// replaces the library while it is open.
export default function ImageLibraryDialog({ onClose }) {
  const { t } = useTexts();
  const [images, setImages] = useState(/** @type {import('../../native/generated/types.js').ImageMeta[]} */ ([]));
  const [captureOpen, setCaptureOpen] = useState(false);

  // A failed listing keeps the list shown.
  const reload = useCallback(
    () =>
      commands
        .listImages()
        .then(setImages)
        .catch(() => {}),
    [],
  );
  useEffect(() => {
    reload();
  }, [reload]);

  const remove = (name) =>
    commands
      .deleteImage(name)
      .then(reload)
      .catch(() => {});

  if (captureOpen) {
    return (
      <CaptureDialog
        onClose={() => setCaptureOpen(false)}
        onSaved={() => {
          setCaptureOpen(false);
          reload();
        }}
      />
    );
  }

  return (
    <DialogFrame testId="images-dialog" title={t('images.title')} onClose={onClose} panelClassName="w-[480px] max-w-full max-h-[70vh]">
      <div className="shrink-0 px-4 pt-3">
        <button
          type="button"
          data-testid="images-capture"
          onClick={() => setCaptureOpen(true)}
          className="w-full rounded bg-blue-600 py-1.5 text-sm font-medium text-white hover:bg-blue-500"
        >
          {'📷 '}
          {t('images.capture_btn')}
        </button>
        <div className="pt-1 text-xs text-slate-500">{t('images.capture_hint')}</div>
      </div>
      <div data-testid="images-list" className="flex min-h-0 flex-1 flex-col gap-1 overflow-y-auto px-4 py-3">
        {images.length === 0 ? (
          <div className="py-4 text-center text-sm text-slate-500">{t('images.empty')}</div>
        ) : (
          images.map((image) => (
            <div key={image.name} data-testid="image-row" className="flex items-center gap-2 rounded bg-slate-800/60 px-2 py-1">
              <ImageThumbnail name={image.name} />
              <div className="flex min-w-0 flex-1 flex-col">
                <span className="truncate font-mono text-sm text-slate-100">{image.name}</span>
                <span className="text-xs text-slate-500">{image.filename}</span>
              </div>
              <button
                type="button"
                title={t('common.delete')}
                onClick={() => remove(image.name)}
                className="shrink-0 rounded px-1 text-slate-400 hover:bg-slate-700"
              >
                🗑
              </button>
            </div>
          ))
        )}
      </div>
      <div className="flex shrink-0 items-center justify-between border-t border-slate-700 px-4 py-2 text-xs text-slate-400">
        <span data-testid="images-count">{t('images.footer', { n: images.length })}</span>
        <button type="button" onClick={onClose} className="rounded bg-slate-700 px-3 py-1 text-slate-200 hover:bg-slate-600">
          {t('common.close')}
        </button>
      </div>
    </DialogFrame>
  );
}
