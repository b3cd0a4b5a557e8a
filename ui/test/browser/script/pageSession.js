// The built page (ui/dist) in Debian's chromium with the fake native side installed before
// any of the page's scripts run. Shared by the browser tests and the page benchmarks.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';
import { chromium } from 'playwright-core';

const uiRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const distRoot = path.join(uiRoot, 'dist');

const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };

// Serves ui/dist on a free loopback port.
function serveDist() {
  const server = http.createServer((request, response) => {
    const wanted = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(distRoot, wanted === '/' ? 'index.html' : wanted);
    if (!file.startsWith(distRoot) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let fakeBundle;
async function fakeScript() {
  fakeBundle ??= (
    await build({
      entryPoints: [path.join(uiRoot, 'src/testing/fakeNative.js')],
      bundle: true,
      format: 'iife',
      globalName: 'DovrenikFake',
      write: false,
    })
  ).outputFiles[0].text;
  return fakeBundle;
}

// Opens the page with the fake seeded by `seed`; `fakeSetup` is page-side code run on the
// fake (`fake`) before the page starts, e.g. to override a command.
export async function openPage({ seed = {}, lang = 'en', fakeSetup = '' } = {}) {
  if (!fs.existsSync(path.join(distRoot, 'index.html'))) throw new Error('build the page first (ui/dist)');
  const server = await serveDist();
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const page = await context.newPage();
  const install = `${await fakeScript()}
    localStorage.setItem('dovrenik_lang', ${JSON.stringify(lang)});
    window.__fake = DovrenikFake.createFakeNative({ seed: ${JSON.stringify(seed)} });
    window.__fake.install(window, 'main');
    { const fake = window.__fake; ${fakeSetup} }`;
  await page.addInitScript({ content: install });
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => window.__dovrenikInspect !== undefined);
  return {
    page,
    errors,
    // Selects a script as the sidebar does, through the store's action.
    selectScript: (id) => page.evaluate((scriptId) => window.__dovrenikInspect.appState().selectScript(scriptId), id),
    calls: (name) => page.evaluate((command) => window.__fake.callsOf(command).map((call) => call.args), name),
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
