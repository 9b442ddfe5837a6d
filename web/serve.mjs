// A static file server for the playground on 127.0.0.1. Every answer
// carries the two headers that make the page cross-origin isolated,
// without which the browser gives it no SharedArrayBuffer.
//   node serve.mjs [DIR] [PORT]   (default ../build-web/site, port 8080; 0 picks one)
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.mv': 'text/plain; charset=utf-8', '.png': 'image/png',
};

// `isolating` false leaves the two headers out, as a plain static host
// does.
export function serve(dir, port = 0, isolating = true) {
  const root = resolve(dir);
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    const headers = isolating ? {
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
      'Cache-Control': 'no-cache',
    } : { 'Cache-Control': 'no-cache' };
    if (file !== root && !file.startsWith(root + sep)) {
      res.writeHead(403, headers).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { ...headers, 'Content-Type': types[extname(file)] || 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404, headers).end('not found');
    }
  });
  return new Promise((ok) => server.listen(port, '127.0.0.1', () => ok(server)));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const here = dirname(fileURLToPath(import.meta.url));
  const dir = process.argv[2] || join(here, '..', 'build-web', 'site');
  const server = await serve(dir, Number(process.argv[3] ?? 8080));
  console.log(`serving ${resolve(dir)} on http://127.0.0.1:${server.address().port}/`);
}
