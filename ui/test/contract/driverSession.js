// One `dovrenik-driver serve` process with private configuration and data folders, asked
// one call at a time; the events it prints are collected in order.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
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

// A loopback port free now, so that the driver's MCP server does not meet another one's.
export function freePort() {
  return new Promise((resolvePort) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}
