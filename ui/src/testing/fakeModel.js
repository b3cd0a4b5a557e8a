// The native side's behaviour as the page sees it, in memory: the libraries, settings,
// schedules, log, images and run flags, each command answering as the real one does for
// the cases the page meets (successes and the common refusals, with the native texts).
// Records are built with record(), so that their keys are the contract description's.
// Runs never play by themselves: a test ends them with `finishRun` (as having gone through
// their passes, or with the status it names) or a stop command.
import app from '../../../config/app.json' with { type: 'json' };
import keyNames from '../../../contract/key_names.json' with { type: 'json' };
import { record } from './shapes.js';

// The names the native hot-key setters take: the key-name table's and the single
// characters 0-9 and A-Z.
const HOTKEY_NAMES = new Set([
  ...'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789'.split(''),
  ...keyNames.names.flatMap((entry) => entry.names),
]);

// The state fields of each kind of run: the run (or null) and its pause flag.
const RUN_FIELDS = { macro: ['playing', 'playbackPaused'], script: ['scriptRunning', 'scriptPaused'] };

// The native refusal of recording and playback in a session without an X display.
const NO_X_DISPLAY = 'X ディスプレイを開けません。記録と再生には X11 セッション (XWayland) が必要です';

const UUID_FORM = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;
// A 1×1 transparent PNG: what the fake "captures" of the screen.
const TINY_PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';

export function createFakeModel(seed = {}, clock = () => new Date()) {
  let sequence = 0;
  const newId = () =>
    `00000000-0000-4000-8000-${String(++sequence).padStart(12, '0')}`;
  const now = () => clock().toISOString().replace(/\.\d{3}Z$/, 'Z');

  const state = {
    macros: new Map(),
    scripts: new Map(),
    schedules: [],
    log: [],
    images: new Map(),
    settings: {
      record_hotkey: 'F9', play_hotkey: 'F5', pause_hotkey: 'F6', find_image_threshold: 0.85,
      mouse_move_interval_ms: 0, use_relative_coords: false, mcp_port: 39000,
    },
    recording: false,
    recordingPaused: false,
    playing: null, // the macro being played, or null
    playbackPaused: false,
    scriptRunning: null,
    scriptPaused: false,
    token: '5f0c6e9a-3b7d-4c1e-9a2f-8d4b6c0e1f23',
    // While the settings capture a key, no hot key acts.
    hotkeysSuspended: false,
    stamp: 0,
    // The release feed: null as in a build without an update key; else { release:
    // { version, body, date } or null, contentLength (or null when not announced),
    // chunks: the byte counts the download arrives in }.
    updater: seed.updater ?? null,
    installs: 0,
    // false: a session without an X display, where recording and playback are refused.
    xDisplay: seed.xDisplay ?? true,
  };
  /** @param {{ updated_at?: string, order?: number }} item */
  const touch = (item) => {
    item.updated_at = now();
    item.order = ++state.stamp;
  };

  for (const macro of seed.macros ?? []) {
    const full = record('MacroData', { version: 1, description: '', events: [], folder: null,
      coord_origin: null, created_at: now(), updated_at: now(), ...macro });
    state.macros.set(full.id, { ...full, order: ++state.stamp });
  }
  for (const script of seed.scripts ?? []) {
    const full = record('ScriptData', { description: '', content: '', folder: null,
      created_at: now(), updated_at: now(), ...script });
    state.scripts.set(full.id, { ...full, order: ++state.stamp });
  }
  state.schedules.push(...(seed.schedules ?? []));
  Object.assign(state.settings, seed.settings ?? {});
  for (const name of seed.images ?? []) state.images.set(name, TINY_PNG);

  /** @param {{ order?: number, [field: string]: any }} record */
  const clean = ({ order, ...item }) => structuredClone(item);
  const newestFirst = (items) => [...items].sort((a, b) => b.order - a.order);
  const macroMeta = (m) => record('MacroMeta', { id: m.id, name: m.name, event_count: m.events.length,
    updated_at: m.updated_at, folder: m.folder });
  const scriptMeta = (s) => record('ScriptMeta', { id: s.id, name: s.name, updated_at: s.updated_at,
    folder: s.folder });

  function macro(id) {
    const found = state.macros.get(id);
    if (!found) throw `マクロファイルの読み込みに失敗: ${id}`;
    return found;
  }
  function script(id) {
    const found = state.scripts.get(id);
    if (!found) throw `スクリプトファイルの読み込みに失敗: ${id}`;
    return found;
  }
  function checkImageName(name) {
    if (name === '' || /[/\\]/.test(name) || name.includes('..')) {
      throw `無効な画像名: '${name}' （パス区切り文字や '..' は使用できません）`;
    }
  }
  function saveMacro(m) {
    touch(m);
    state.macros.set(m.id, m);
    return clean(m);
  }
  function stepEdit(id, check, change) {
    const m = macro(id);
    const count = m.events.length;
    check(count);
    change(m.events);
    return saveMacro(m);
  }
  function outOfRange(index, count) {
    return `インデックスが範囲外: ${index} (件数 ${count})`;
  }
  const copyName = (name, lang) => `${name}${lang === 'ja' ? ' (コピー)' : ' (Copy)'}`;

  function setHotkey(field, key) {
    if (!HOTKEY_NAMES.has(String(key).toUpperCase())) throw `不明なキー: ${key}`;
    state.settings[field] = key;
    return null;
  }

  function createSchedule(input) {
    const name = String(input.name ?? '');
    if (name.trim() === '') throw 'name は空にできません';
    if ([...name].length > 200) throw 'name は 200 文字以内で指定してください';
    if (!input.target_id) throw 'target_id は空にできません';
    if (!(input.speed >= 0.1 && input.speed <= 10.0)) {
      throw `speed は 0.1 〜 10.0 の範囲で指定してください（指定値: ${input.speed}）`;
    }
    let trigger;
    let nextRun = null;
    switch (input.trigger_type) {
      case 'window_focus':
        if (!input.window_title || input.window_title.trim() === '') {
          throw 'window_focus トリガーには window_title が必要です';
        }
        trigger = { type: 'window_focus', title: input.window_title };
        break;
      case 'interval':
        if (input.interval_secs === undefined || input.interval_secs === null) {
          throw 'interval トリガーには interval_secs が必要です';
        }
        if (input.interval_secs === 0) throw 'interval_secs は 1 以上を指定してください';
        trigger = { type: 'interval', interval_secs: input.interval_secs };
        nextRun = new Date(clock().getTime() + input.interval_secs * 1000)
          .toISOString().replace(/\.\d{3}Z$/, 'Z');
        break;
      case 'once':
        if (input.run_at === undefined || input.run_at === null) throw 'once トリガーには run_at が必要です';
        if (Number.isNaN(Date.parse(input.run_at))) {
          throw `run_at の解析に失敗しました: '${input.run_at}'（ISO 8601 形式で指定してください）`;
        }
        trigger = { type: 'once', run_at: input.run_at };
        nextRun = input.run_at;
        break;
      default:
        throw `未知のトリガータイプ: '${input.trigger_type}' (once / interval / window_focus を指定してください)`;
    }
    const schedule = record('Schedule', {
      id: newId(), name, target_type: input.target_type === 'script' ? 'script' : 'macro',
      target_id: input.target_id, trigger, speed: input.speed, loop_count: input.loop_count,
      enabled: true, created_at: now(), last_run_at: null, next_run_at: nextRun,
    });
    state.schedules.push(schedule);
    return structuredClone(schedule);
  }

  // Each body answers its value or throws the native error text. `events` collects the
  // events a command sends, delivered by the transport after the answer.
  // A pause takes only while the run lasts; neither a pause nor a resume tells a window.
  function setRunPaused(kind, paused) {
    const [run, flag] = RUN_FIELDS[kind];
    if (paused && !state[run]) return null;
    state[flag] = paused;
    return null;
  }

  // A run starts unless one of its kind is going.
  function startRun(kind, run) {
    const [field, flag] = RUN_FIELDS[kind];
    if (!state[field]) {
      state[field] = run;
      state[flag] = false;
    }
    return null;
  }

  // A stop lets go of a pause and ends the run, if one is going.
  function stopRun(kind, send) {
    state[RUN_FIELDS[kind][1]] = false;
    finishRun(kind, send, 'stopped');
    return null;
  }

  const bodies = {
    list_macros: () => newestFirst(state.macros.values()).map(macroMeta),
    load_macro: ({ id }) => clean(macro(id)),
    start_recording: () => {
      if (!state.xDisplay) throw NO_X_DISPLAY;
      if (!state.recording) Object.assign(state, { recording: true, recordingPaused: false, pending: [] });
      return null;
    },
    stop_recording_pending: () => {
      state.recording = false;
      state.recordingPaused = false;
      state.pendingRecording = state.pending ?? [];
      return null;
    },
    stop_recording: ({ name }) => {
      const events = state.pendingRecording ?? state.pending ?? [];
      state.pendingRecording = null;
      state.recording = false;
      state.recordingPaused = false;
      const created = now();
      return saveMacro(record('MacroData', { version: 1, id: newId(), name, description: '',
        created_at: created, updated_at: created, events: structuredClone(events), folder: null,
        coord_origin: null }));
    },
    cancel_recording: (_, send) => {
      Object.assign(state, { recording: false, recordingPaused: false, pending: [], pendingRecording: null });
      send('recording_cancelled', null);
      return null;
    },
    pause_recording: () => { state.recordingPaused = true; return null; },
    resume_recording: () => { state.recordingPaused = false; return null; },
    is_recording: () => state.recording,
    is_recording_paused: () => state.recordingPaused,
    start_playback: ({ id, speed, loopCount }) => {
      const m = macro(id);
      if (!state.xDisplay) throw NO_X_DISPLAY;
      return startRun('macro', { name: m.name, total: m.events.length, speed, loopCount });
    },
    stop_playback: (_, send) => stopRun('macro', send),
    pause_playback: () => setRunPaused('macro', true),
    resume_playback: () => setRunPaused('macro', false),
    is_playing: () => state.playing !== null,
    delete_macro: ({ id }) => { state.macros.delete(id); return null; },
    rename_macro: ({ id, name }) => {
      if (name === '') throw 'マクロ名を空にすることはできません';
      if ([...name].length > 200) throw 'マクロ名は 200 文字以内にしてください';
      const m = macro(id);
      m.name = name;
      return saveMacro(m);
    },
    set_macro_description: ({ id, description }) => {
      if ([...description].length > 1000) throw '説明文は 1000 文字以内にしてください';
      const m = macro(id);
      m.description = description;
      saveMacro(m);
      return null;
    },
    set_macro_folder: ({ id, folder }) => {
      const m = macro(id);
      m.folder = folder ?? null;
      saveMacro(m);
      return null;
    },
    duplicate_macro: ({ id, lang }) => {
      const source = macro(id);
      const created = now();
      return saveMacro(record('MacroData', { version: 1, id: newId(), name: copyName(source.name, lang),
        description: '', created_at: created, updated_at: created,
        events: structuredClone(source.events), folder: source.folder, coord_origin: null }));
    },
    update_macro_event: ({ id, index, event }) => stepEdit(id,
      (count) => { if (index >= count) throw outOfRange(index, count); },
      (events) => { events[index] = structuredClone(event); }),
    insert_macro_event: ({ id, index, event }) => stepEdit(id,
      (count) => { if (index > count) throw outOfRange(index, count); },
      (events) => events.splice(index, 0, structuredClone(event))),
    delete_macro_event: ({ id, index }) => stepEdit(id,
      (count) => { if (index >= count) throw outOfRange(index, count); },
      (events) => events.splice(index, 1)),
    delete_macro_events_range: ({ id, start, count: removed }) => stepEdit(id,
      (count) => {
        if (start >= count || start + removed > count) {
          throw `範囲外: start=${start} count=${removed} (件数 ${count})`;
        }
      },
      (events) => events.splice(start, removed)),
    move_macro_event: ({ id, from, to }) => {
      const m = macro(id);
      const count = m.events.length;
      if (from >= count || to >= count) {
        throw `インデックスが範囲外: from=${from} to=${to} (件数 ${count})`;
      }
      if (from === to) return clean(m);
      const [moved] = m.events.splice(from, 1);
      m.events.splice(to, 0, moved);
      return saveMacro(m);
    },
    macro_to_script: ({ id }) => `# ${macro(id).name} から変換\n`,
    list_scripts: () => newestFirst(state.scripts.values()).map(scriptMeta),
    load_script: ({ id }) => clean(script(id)),
    save_script: ({ name, content }) => {
      const created = now();
      const s = record('ScriptData', { id: newId(), name, description: '', content,
        created_at: created, updated_at: created, folder: null });
      touch(s);
      state.scripts.set(s.id, s);
      return clean(s);
    },
    update_script: ({ id, name, description, content }) => {
      if (name !== undefined && name !== null) {
        if (name === '') throw 'スクリプト名を空にすることはできません';
        if ([...name].length > 200) throw 'スクリプト名は 200 文字以内にしてください';
      }
      if (description !== undefined && description !== null && [...description].length > 1000) {
        throw '説明文は 1000 文字以内にしてください';
      }
      if (content !== undefined && content !== null && new TextEncoder().encode(content).length > 524288) {
        throw 'スクリプトのサイズが上限（512KB）を超えています';
      }
      const s = script(id);
      if (name !== undefined && name !== null) s.name = name;
      if (description !== undefined && description !== null) s.description = description;
      if (content !== undefined && content !== null) s.content = content;
      touch(s);
      return clean(s);
    },
    delete_script: ({ id }) => { state.scripts.delete(id); return null; },
    duplicate_script: ({ id, lang }) => {
      const source = script(id);
      const created = now();
      const s = record('ScriptData', { id: newId(), name: copyName(source.name, lang),
        description: source.description, content: source.content, created_at: created,
        updated_at: created, folder: source.folder });
      touch(s);
      state.scripts.set(s.id, s);
      return clean(s);
    },
    set_script_folder: ({ id, folder }) => {
      const s = script(id);
      s.folder = folder ?? null;
      touch(s);
      return null;
    },
    validate_script: () => [],
    run_script: ({ id, speed, loopCount }) => startRun('script', { name: script(id).name, speed, loopCount }),
    stop_script: (_, send) => stopRun('script', send),
    pause_script: () => setRunPaused('script', true),
    resume_script: () => setRunPaused('script', false),
    is_script_running: () => state.scriptRunning !== null,
    get_settings: () => structuredClone(state.settings),
    set_record_hotkey: ({ key }) => setHotkey('record_hotkey', key),
    set_play_hotkey: ({ key }) => setHotkey('play_hotkey', key),
    set_pause_hotkey: ({ key }) => setHotkey('pause_hotkey', key),
    suspend_hotkeys: ({ suspended }) => {
      state.hotkeysSuspended = suspended;
      return null;
    },
    set_mouse_move_interval: ({ ms }) => { state.settings.mouse_move_interval_ms = ms; return null; },
    set_find_image_threshold: ({ threshold }) => {
      if (!(threshold >= 0 && threshold <= 1)) throw '閾値は 0.0〜1.0 の範囲で指定してください';
      state.settings.find_image_threshold = threshold;
      return null;
    },
    set_relative_coords_mode: ({ enabled }) => { state.settings.use_relative_coords = enabled; return null; },
    set_mcp_port: ({ port }) => {
      if (port <= 1023) throw 'ポート番号は 1024 以上を指定してください';
      state.settings.mcp_port = port;
      return null;
    },
    get_cursor_pos: () => record('CursorPos', { x: 0, y: 0 }),
    check_platform_setup: () => record('PlatformSetupStatus', { os: 'linux', xdotool: true,
      wmctrl: true, notify_send: true, zenity_or_kdialog: true, accessibility_granted: true,
      needs_setup: false }),
    open_accessibility_settings: () => null,
    add_log_entry: ({ name, targetType, status }) => {
      state.log.unshift(record('LogEntry', { id: newId(), name, target_type: targetType,
        started_at: clock().toISOString().replace(/\.\d{3}Z$/, '+00:00'), status }));
      state.log.length = Math.min(state.log.length, 200);
      return null;
    },
    list_log_entries: ({ limit }) => structuredClone(state.log.slice(0, limit)),
    clear_log_entries: () => { state.log.length = 0; return null; },
    export_data: () => null,
    import_data: () => null,
    list_schedules: () => structuredClone(state.schedules),
    create_schedule: ({ input }) => createSchedule(input),
    set_schedule_enabled: ({ id, enabled }) => {
      const found = state.schedules.find((s) => s.id === id);
      if (found) found.enabled = enabled;
      return null;
    },
    delete_schedule: ({ id }) => {
      state.schedules = state.schedules.filter((s) => s.id !== id);
      return null;
    },
    list_images: () => [...state.images.keys()].sort()
      .map((name) => record('ImageMeta', { name, filename: `${name}.png` })),
    delete_image: ({ name }) => { checkImageName(name); state.images.delete(name); return null; },
    capture_screen_base64: () => TINY_PNG,
    save_image_region: ({ pngBase64, cropW, cropH, name }) => {
      if (name === '') throw '画像名を入力してください';
      if (cropW === 0 || cropH === 0) throw '切り抜き領域が無効です';
      checkImageName(name);
      state.images.set(name, pngBase64);
      return null;
    },
    get_image_base64: ({ name }) => {
      checkImageName(name);
      if (!state.images.has(name)) throw `画像 '${name}' が見つかりません`;
      return state.images.get(name);
    },
    open_mini_player: () => null,
    close_mini_player: () => null,
    start_mini_player_drag: () => null,
    get_mcp_token: () => state.token,
    'plugin:updater|check': () => {
      const feed = updaterFeed();
      if (!feed.release) return null;
      const id = `update-${++sequence}`;
      state.checkedUpdates = [...(state.checkedUpdates ?? []), id];
      return { id, currentVersion: app.version, date: null, ...structuredClone(feed.release) };
    },
    'plugin:updater|download_and_install': ({ id }, _, __, channels) => {
      updaterFeed();
      if (!(state.checkedUpdates ?? []).includes(id)) throw 'This update is not known; check for updates again.';
      const send = (message) => channels.onEvent?.(message);
      const { contentLength = null, chunks = [] } = state.updater;
      send({ event: 'Started', data: contentLength === null ? {} : { contentLength } });
      for (const chunkLength of chunks) send({ event: 'Progress', data: { chunkLength } });
      state.installs += 1;
      send({ event: 'Finished', data: {} });
      return null;
    },

  };

  function updaterFeed() {
    if (!state.updater) {
      throw 'Updates are not configured for this build: it was built without an update signing key.';
    }
    return state.updater;
  }

  // Ends the running playback or script as the native worker does: flag cleared first,
  // then how it ended (`status`: "ok", "stopped" or "error") and the stop event with the
  // item's name.
  function finishRun(kind, send, status = 'ok') {
    const [field] = RUN_FIELDS[kind];
    const run = state[field];
    if (!run) return false;
    state[field] = null;
    send('run_ended', record('RunEnd', { target_type: kind, status }));
    send(kind === 'script' ? 'script_stopped' : 'playback_stopped', run.name);
    return true;
  }

  // A real press of a key as the native listener reports it (only the key counts, as
  // there): the dispatcher's rules, record key first, then play, then pause.
  function pressHotkey(key, send) {
    if (state.hotkeysSuspended) return;
    const named = (hotkey) => String(hotkey).split('+').pop().trim() === key;
    const { record_hotkey: record, play_hotkey: play, pause_hotkey: pause } = state.settings;
    if (named(record)) {
      send('recording_toggle_requested', null);
    } else if (named(play)) {
      if (state.playing || state.scriptRunning) finishRun(state.playing ? 'macro' : 'script', send, 'stopped');
      else if (!state.recording) send('playback_toggle_requested', null);
    } else if (named(pause)) {
      if (state.recording) {
        state.recordingPaused = !state.recordingPaused;
        send('recording_paused_changed', state.recordingPaused);
      } else {
        send('pause_toggle_requested', null);
      }
    }
  }

  return { state, bodies, finishRun, pressHotkey, newId };
}

export { UUID_FORM };
