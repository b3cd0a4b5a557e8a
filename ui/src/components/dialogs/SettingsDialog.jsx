import { useEffect, useState } from 'react';
import * as commands from '../../native/commands.js';
import { useTexts } from '../../i18n/useTexts.js';
import { useAppStore } from '../../store/useAppStore.js';
import DialogFrame from './DialogFrame.jsx';
import HotkeyRow from './HotkeyRow.jsx';
import McpSection from './McpSection.jsx';
import SliderSetting from './SliderSetting.jsx';
import Switch from './Switch.jsx';
import { errorText } from '../shared/failures.js';
import { revealNode } from './revealNode.js';
import { HOTKEY_SLOTS } from './hotkeyNames.js';
import { useHotkeyCapture } from './useHotkeyCapture.js';
import { intervalLabel } from './settingsValues.js';

const DEFAULT_THRESHOLD = 0.85;

// The settings, each change sent at once and shown as the native side answers it.
export default function SettingsDialog({ onClose }) {
  const { t } = useTexts();
  const settings = useAppStore((state) => state.settings);
  const loadSettings = useAppStore((state) => state.loadSettings);
  const setRelativeCoordsMode = useAppStore((state) => state.setRelativeCoordsMode);
  const [message, setMessage] = useState(null);
  const storeThreshold = settings.find_image_threshold ?? DEFAULT_THRESHOLD;
  const storeInterval = settings.mouse_move_interval_ms ?? 0;
  const [threshold, setThreshold] = useState(storeThreshold);
  const [interval, setIntervalValue] = useState(storeInterval);
  const capture = useHotkeyCapture({ store: useAppStore, t, setMessage });

  useEffect(() => setThreshold(storeThreshold), [storeThreshold]);
  useEffect(() => setIntervalValue(storeInterval), [storeInterval]);

  const showRefusal = (error) => setMessage(errorText(error));
  const changeInterval = (value) => {
    setIntervalValue(value);
    commands
      .setMouseMoveInterval(Math.round(value))
      .then(() => loadSettings())
      .catch(showRefusal);
  };
  const changeThreshold = (value) => {
    setThreshold(value);
    commands
      .setFindImageThreshold(value)
      .then(() => loadSettings())
      .catch(showRefusal);
  };

  return (
    <DialogFrame testId="settings-dialog" title={t('hotkey.title')} onClose={onClose} panelClassName="w-full max-w-sm max-h-[calc(100vh-32px)]">
      <div className="flex flex-col gap-3 overflow-y-auto px-4 py-3">
        {HOTKEY_SLOTS.map((entry) => (
          <HotkeyRow
            key={entry.slot}
            slot={entry.slot}
            label={t(entry.labelKey)}
            keyName={settings[entry.settingKey]}
            capturing={capture.slot === entry.slot}
            suspended={capture.suspended}
            pressKeyText={t('hotkey.press_key')}
            onStart={capture.start}
          />
        ))}
        {/* Below the hot keys, whose refusals it mostly tells, and brought into view. */}
        {message && (
          <div
            key={message}
            ref={revealNode}
            role="alert"
            data-testid="settings-message"
            className="rounded border border-red-800 bg-red-950/60 px-2 py-1 text-xs text-red-300"
          >
            {message}
          </div>
        )}
        <SliderSetting
          testId="mouse-move-interval"
          label={t('hotkey.mouse_move_interval')}
          valueText={intervalLabel(interval, t)}
          min={0}
          max={200}
          step={10}
          value={interval}
          onChange={changeInterval}
          hint={t('hotkey.mouse_move_interval_hint')}
        />
        <SliderSetting
          testId="find-image-threshold"
          label={t('hotkey.find_image_threshold')}
          valueText={threshold.toFixed(2)}
          min={0.5}
          max={0.99}
          step={0.01}
          value={threshold}
          onChange={changeThreshold}
          hint={t('hotkey.find_image_threshold_hint')}
        />
        <div className="flex items-center justify-between gap-3 border-t border-slate-800 pt-3">
          <div className="flex flex-col">
            <span className="text-sm text-slate-300">{t('hotkey.relative_coords')}</span>
            <span className="text-xs text-slate-500">{t('hotkey.relative_coords_hint')}</span>
          </div>
          <Switch
            testId="relative-coords"
            on={settings.use_relative_coords === true}
            onClick={() => setRelativeCoordsMode(!settings.use_relative_coords).catch(showRefusal)}
          />
        </div>
        <McpSection storePort={settings.mcp_port} loadSettings={loadSettings} t={t} />
        <div className="whitespace-pre-line text-xs text-slate-500">{t('hotkey.hint')}</div>
      </div>
    </DialogFrame>
  );
}
