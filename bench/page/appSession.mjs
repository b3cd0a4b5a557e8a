// The real application driven through Debian's WebKitWebDriver, for the page benchmarks
// that run under tests/platform/x11/run-with-x: its library written where its stores read
// it, the app started under the automation switch, and scripts run in its main page.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

const freePort = () =>
  new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });

const STAMP = '2026-12-01T10:00:00Z';

// The library as the stores keep it: one file per item and the two list files, in the
// order given (the lists are newest first). Items are those of the fake's seed.
export function writeLibrary(configHome, { macros = [], scripts = [] }) {
  const folder = path.join(configHome, 'dovrenik');
  fs.mkdirSync(path.join(folder, 'macros'), { recursive: true });
  fs.mkdirSync(path.join(folder, 'scripts'), { recursive: true });
  for (const macro of macros) {
    const stored = {
      version: 1, id: macro.id, name: macro.name, description: '', created_at: STAMP, updated_at: STAMP,
      events: macro.events, folder: macro.folder ?? null, coord_origin: null,
    };
    fs.writeFileSync(path.join(folder, 'macros', `${macro.id}.json`), JSON.stringify(stored));
  }
  const macroEntries = macros.map((macro) => ({
    id: macro.id, name: macro.name, event_count: macro.events.length, updated_at: STAMP, folder: macro.folder ?? null,
  }));
  fs.writeFileSync(path.join(folder, 'macros', 'index.json'), JSON.stringify({ version: 1, entries: macroEntries }));
  for (const script of scripts) {
    const stored = {
      id: script.id, name: script.name, description: '', content: script.content, created_at: STAMP,
      updated_at: STAMP, folder: script.folder ?? null,
    };
    fs.writeFileSync(path.join(folder, 'scripts', `${script.id}.json`), JSON.stringify(stored));
  }
  const scriptEntries = scripts.map((script) => ({ id: script.id, name: script.name, updated_at: STAMP, folder: script.folder ?? null }));
  fs.writeFileSync(path.join(folder, 'scripts', 'index.json'), JSON.stringify({ entries: scriptEntries }));
}

// Starts `app` with --allow-automation (or with `args`) through a WebKitWebDriver of its
// own. `run(source)` runs an expression that gives a promise in the main page and answers
// its value (a rejection becomes an Error here); `close()` ends the session, and with it
// the app; `driverPid` is the WebKitWebDriver's, whose child the app is.
export async function startApp(app, args = ['--allow-automation']) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  const request = async (method, where, body) => {
    const answer = await fetch(base + where, {
      method, headers: { 'content-type': 'application/json' }, body: body && JSON.stringify(body),
    });
    return answer.json();
  };
  const driverUp = async () => {
    try {
      return (await fetch(`${base}/status`)).ok;
    } catch {
      return false;
    }
  };
  const ended = new Promise((resolve) => driver.once('exit', resolve));
  try {
    while (!(await driverUp())) {
      if (driver.exitCode !== null) throw new Error('WebKitWebDriver ended before it listened');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const session = await request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: path.resolve(app), args } } },
    });
    const id = session.value?.sessionId;
    if (!id) throw new Error(`no session: ${JSON.stringify(session.value)}`);
    await request('POST', `/session/${id}/timeouts`, { script: 600000 });
    const run = async (source) => {
      const answer = await request('POST', `/session/${id}/execute/async`, {
        script: `const done = arguments[arguments.length - 1];
          Promise.resolve().then(() => ${source}).then((value) => done({ value }), (error) => done({ error: String(error) + ' ' + (error?.stack ?? '') }));`,
        args: [],
      });
      if (answer.value?.error !== undefined) throw new Error(answer.value.error);
      if (!answer.value || !('value' in answer.value)) throw new Error(`no answer: ${JSON.stringify(answer.value)}`);
      return answer.value.value;
    };
    const close = async () => {
      await request('DELETE', `/session/${id}`).catch(() => {});
      driver.kill();
      await ended;
    };
    // The session's windows (the main one and the mini player): WebDriver's handles.
    const handle = async () => (await request('GET', `/session/${id}/window`)).value;
    const handles = async () => (await request('GET', `/session/${id}/window/handles`)).value;
    const switchTo = async (windowHandle) => request('POST', `/session/${id}/window`, { handle: windowHandle });
    return { run, close, handle, handles, switchTo, driverPid: driver.pid };
  } catch (error) {
    driver.kill();
    await ended;
    throw error;
  }
}

// The app's page past its first-run dialogs, in English: the keys it keeps for them set,
// then the page loaded anew. `run` is a session's.
export async function passFirstRun(run) {
  await run(`(async () => {
    while (!(document.readyState === 'complete' && window.__dovrenikInspect)) await new Promise((resolve) => setTimeout(resolve, 20));
    for (const key of ['dovrenik_help_seen', 'dovrenik_onboarding_v1', 'dovrenik_platform_setup_v1']) localStorage.setItem(key, '1');
    localStorage.setItem('dovrenik_lang', 'en');
    return true; })()`);
  // The old document has the mark and the new one lacks it.
  await run(`(() => { window.__benchBeforeReload = true; setTimeout(() => location.reload(), 0); return true; })()`);
  const reloaded = `(() => document.readyState === 'complete' && !window.__benchBeforeReload && !!window.__dovrenikInspect)()`;
  while (!(await run(reloaded).catch(() => false)));
}

// The process WebKitWebDriver started for a session (`driverPid`), the app or the peer.
export function browserPid(driverPid) {
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (fs.readFileSync(`/proc/${name}/stat`, 'utf8').split(') ')[1].split(' ')[1] === String(driverPid)) return Number(name);
    } catch {
      // Gone meanwhile.
    }
  }
  throw new Error('no process under WebKitWebDriver');
}

// The visible X windows of process `pid` whose title holds `title`, once `count` of them
// are mapped.
export async function xWindowsOf(pid, title, count = 1) {
  for (let attempt = 0; attempt < 200; attempt += 1) {
    let found = '';
    try {
      found = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', title], { encoding: 'utf8' }).trim();
    } catch {
      // None yet: xdotool fails when it finds nothing.
    }
    const windows = found ? found.split('\n') : [];
    if (windows.length >= count) return windows;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`no window of ${pid}`);
}

// The first such window.
export async function xWindowOf(pid, title) {
  return (await xWindowsOf(pid, title))[0];
}

// The pointer moved to a point of the window's page (in the page's coordinates).
export function pointInto(window, [x, y]) {
  const text = execFileSync('xwininfo', ['-id', window], { encoding: 'utf8' });
  const left = Number(/Absolute upper-left X:\s+(-?\d+)/.exec(text)[1]);
  const top = Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(text)[1]);
  execFileSync('xdotool', ['mousemove', '--sync', String(left + x), String(top + y)]);
}

// One real click at a point of the window's page.
export function clickInWindow(window, point) {
  pointInto(window, point);
  execFileSync('xdotool', ['click', '1']);
}

// The window made the active one, as a click into it would make it.
export async function activate(window) {
  for (let attempt = 0; attempt < 50; attempt += 1) {
    execFileSync('xdotool', ['windowactivate', '--sync', window]);
    if (Number(execFileSync('xdotool', ['getactivewindow'], { encoding: 'utf8' }).trim()) === Number(window)) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('the window did not become active');
}
