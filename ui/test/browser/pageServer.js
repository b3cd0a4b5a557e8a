// Serves the built page the way the application's own scheme does: a stored file by its
// path, else path + ".html", else path + "/index.html", else index.html.
import { readFile, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.png': 'image/png' };

async function isFile(path) {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}

export async function servePage(distDir) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://page').pathname)).replace(/^(\.\.[/\\])+/, '');
    const relative = path.replace(/^\/+/, '') || 'index.html';
    let chosen = null;
    for (const candidate of [relative, `${relative}.html`, `${relative}/index.html`, 'index.html']) {
      if (await isFile(join(distDir, candidate))) {
        chosen = join(distDir, candidate);
        break;
      }
    }
    if (!chosen) {
      response.writeHead(500).end('index.html is not built');
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[extname(chosen)] ?? 'application/octet-stream' });
    response.end(await readFile(chosen));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}
