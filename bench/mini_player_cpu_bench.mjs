// The mini player's only periodic work is its poll of three run flags every 500 ms. This
// measures what it costs the application: its processor time over 60 s idle with the mini
// player open, minus the same with it closed (limit 0.6 s). Runs the real app under the
// X server of tests/platform/x11/run-with-x, driven through Debian's WebKitWebDriver.
//   usage: run-with-x node bench/mini_player_cpu_bench.mjs build/dovrenik
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

const WINDOW_MS = 60000;
const LIMIT_S = 0.6;
const app = path.resolve(process.argv[2] ?? 'build/dovrenik');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const freePort = () =>
  new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });

// Processor time (user + system) of a process, in seconds.
function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const ticks = Number(fields[11]) + Number(fields[12]);
  return ticks / 100;
}

function childrenOf(parent) {
  return fs
    .readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => {
      try {
        return fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[1] === String(parent);
      } catch {
        return false;
      }
    })
    .map(Number);
}

async function main() {
  const profile = fs.mkdtempSync('/tmp/dovrenik-bench-');
  process.env.XDG_CONFIG_HOME = path.join(profile, 'config');
  process.env.XDG_DATA_HOME = path.join(profile, 'data');
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  const request = async (method, where, body) => {
    const answer = await fetch(base + where, {
      method, headers: { 'content-type': 'application/json' }, body: body && JSON.stringify(body),
    });
    return answer.json();
  };
  try {
    for (let i = 0; i < 100; i += 1) {
      try { await fetch(`${base}/status`); break; } catch { await sleep(100); }
    }
    const session = await request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: app, args: ['--allow-automation'] } } },
    });
    const id = session.value.sessionId;
    const run = (script) => request('POST', `/session/${id}/execute/async`, {
      script: `const done = arguments[arguments.length - 1]; Promise.resolve(${script}).then(() => done(true), (e) => done(String(e)));`,
      args: [],
    });
    const [pid] = childrenOf(driver.pid).filter((child) => fs.readlinkSync(`/proc/${child}/exe`) === app);
    if (!pid) throw new Error('the application process was not found');
    await sleep(5000);
    const measure = async () => {
      const before = cpuSeconds(pid);
      await sleep(WINDOW_MS);
      return cpuSeconds(pid) - before;
    };
    const closed = await measure();
    await run("window.__dovrenik.invoke('open_mini_player', {})");
    await sleep(3000);
    const open = await measure();
    await run("window.__dovrenik.invoke('close_mini_player', {})");
    await request('DELETE', `/session/${id}`);
    const extra = open - closed;
    const ok = extra <= LIMIT_S;
    console.log(`mini player poll, app CPU over 60 s: closed ${closed.toFixed(2)} s, open ${open.toFixed(2)} s, extra ${extra.toFixed(2)} s (limit ${LIMIT_S} s) ${ok ? 'ok' : 'OVER LIMIT'}`);
    if (!ok) process.exitCode = 1;
  } finally {
    driver.kill();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
