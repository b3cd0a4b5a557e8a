// One `dovrenik-driver serve` process with private configuration and data folders, asked
// one call at a time; the events it prints are collected in order.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

// `settings` is written as the driver's settings.json before it starts (its MCP server
// must get a port of its own).
export function startDriver(driverPath, settings = {}) {
  const home = mkdtempSync(join(tmpdir(), 'dovrenik-contract-'));
  mkdirSync(join(home, 'config', 'dovrenik'), { recursive: true });
  writeFileSync(join(home, 'config', 'dovrenik', 'settings.json'), JSON.stringify(settings));
  const env = { ...process.env, XDG_CONFIG_HOME: join(home, 'config'), XDG_DATA_HOME: join(home, 'data'), HOME: home };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(driverPath, ['serve'], { env, stdio: ['pipe', 'pipe', 'pipe'] });
  const waiting = new Map();
  const events = [];
  let sent = 0;
  const lines = createInterface({ input: child.stdout });
  lines.on('line', (line) => {
    let match = /^#(\d+) (OK|ERR) (.*)$/.exec(line);
    if (match) {
      const answer = { ok: match[2] === 'OK', value: JSON.parse(match[3]) };
      waiting.get(Number(match[1]))?.(answer);
      return;
    }
    match = /^EVENT (\S+) (.*)$/.exec(line);
    if (match) events.push([match[1], JSON.parse(match[2])]);
  });
  return {
    events,
    call(name, args = {}) {
      sent += 1;
      const number = sent;
      return new Promise((resolve) => {
        waiting.set(number, resolve);
        child.stdin.write(`${name} ${JSON.stringify(args)}\n`);
      });
    },
    // Ends the input; resolves once the driver has exited and all it printed was read.
    async stop() {
      child.stdin.end();
      await new Promise((resolve) => {
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        lines.on('close', () => {
          clearTimeout(timer);
          resolve();
        });
      });
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// A loopback port that no other test takes while this process runs. A port the kernel
// picks for a listener that is then closed is free only for a moment: the kernel hands the
// same range out to every outgoing connection, and another test may pick the same one. So
// the port comes from below that range, is free now, and is reserved by a lock on a file of
// its own, shared by every test on the machine: a `flock` child holds it until this process
// ends and its standard input closes.
export async function freePort() {
  const [lowest] = readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/).map(Number);
  const first = Math.max(1024, lowest - 8192);
  const count = lowest - first;
  const folder = '/tmp/dovrenik-test-ports';
  mkdirSync(folder, { recursive: true });
  const start = Math.floor(Math.random() * count);
  for (let step = 0; step < count; step += 1) {
    const port = first + ((start + step) % count);
    const holder = await lockHeld(join(folder, String(port)));
    if (!holder) continue;
    if (await listenable(port)) return port;
    holder.kill();
  }
  throw new Error('no loopback port could be reserved');
}

function lockHeld(file) {
  return new Promise((resolveHolder) => {
    const holder = spawn('flock', ['-n', file, '-c', 'echo held; exec cat'], { stdio: ['pipe', 'pipe', 'ignore'] });
    holder.stdout.once('data', () => {
      holder.unref();
      holder.stdin.unref();
      holder.stdout.unref();
      resolveHolder(holder);
    });
    holder.once('exit', () => resolveHolder(null));
  });
}

function listenable(port) {
  return new Promise((resolveFree) => {
    const server = createServer();
    server.once('error', () => resolveFree(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolveFree(true)));
  });
}
