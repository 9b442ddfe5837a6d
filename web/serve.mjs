// A static file server for the playground on 127.0.0.1. Every answer
// carries the two headers that make the page cross-origin isolated,
// without which the browser gives it no SharedArrayBuffer.
//
// Text and modules go out compressed (brotli or gzip, as the browser
// accepts them), each file compressed once and kept until it changes.
// The names of the site's files carry no version, so every answer says
// `Cache-Control: no-cache`: the browser keeps the file but asks again
// before each use, with the ETag and Last-Modified it was given, and an
// unchanged file costs a 304 with no body.
//   node serve.mjs [DIR] [PORT]   (default ../build-web/site, port 8080; 0 picks one)
import { createServer } from 'node:http';
import { createHash } from 'node:crypto';
import { readFile, readdir, realpath, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import zlib from 'node:zlib';
import Negotiator from 'negotiator';
import fresh from 'fresh';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.mv': 'text/plain; charset=utf-8',
  '.json': 'application/json', '.svg': 'image/svg+xml', '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png',
};
// Types that shrink when compressed; pictures are compressed already.
const compressible = new Set(['.html', '.js', '.mjs', '.css', '.wasm', '.mv', '.json', '.svg', '.txt']);
// Larger files are sent as they are, read afresh for each answer.
const KEEP_MAX = 16 << 20;

const brotli = promisify(zlib.brotliCompress);
const gzip = promisify(zlib.gzip);
// Each encoding: how to make it, and the tag that sets its ETag apart
// from the plain file's, since a cache must not take one for the other.
const encoders = {
  br: { tag: 'br', make: (body) => brotli(body, { params: {
    [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY,
    [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length } }) },
  gzip: { tag: 'gz', make: (body) => gzip(body, { level: zlib.constants.Z_BEST_COMPRESSION }) },
};

// A file read once: its body, validators and compressed forms (made on
// first demand, each a promise that later answers share).
async function load(file, st) {
  const body = await readFile(file);
  const hash = createHash('sha256').update(body).digest('base64url').slice(0, 22);
  return { mtimeMs: st.mtimeMs, size: st.size, body, hash, encoded: {},
    lastModified: st.mtime.toUTCString() };
}

// The encoded body of `entry` in `encoding`, or null when it would not
// be smaller than the file.
function encodedBody(entry, encoding) {
  if (!(encoding in entry.encoded)) {
    entry.encoded[encoding] = encoders[encoding].make(entry.body).then(
      (b) => (b.length < entry.body.length ? b : null));
  }
  return entry.encoded[encoding];
}

// `isolating` false leaves the two isolation headers out, as a plain
// static host does.
export async function serve(dir, port = 0, isolating = true) {
  const root = resolve(dir);
  const realRoot = await realpath(root);
  const kept = new Map();   // path: the file as last read

  async function entryFor(file, st) {
    const had = kept.get(file);
    if (had && had.mtimeMs === st.mtimeMs && had.size === st.size) return had;
    const entry = await load(file, st);
    if (entry.size <= KEEP_MAX) kept.set(file, entry);
    return entry;
  }

  // The site's own files are compressed while the server waits for its
  // first request, so that no page load waits for the slowest encoder.
  readdir(root).then((names) => Promise.all(names.filter((n) => compressible.has(extname(n))).map(
    async (n) => {
      const file = join(root, n);
      const st = await stat(file);
      if (!st.isFile()) return;
      const entry = await entryFor(file, st);
      await Promise.all(Object.keys(encoders).map((e) => encodedBody(entry, e)));
    }))).catch(() => {});

  const server = createServer(async (req, res) => {
    const headers = { 'Cache-Control': 'no-cache', 'X-Content-Type-Options': 'nosniff' };
    if (isolating) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
    }
    const fail = (code, text = '') => res.writeHead(code, { ...headers,
      'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': Buffer.byteLength(text) }).end(text);
    try {
      if (req.method !== 'GET' && req.method !== 'HEAD') {
        headers.Allow = 'GET, HEAD';
        return fail(405, 'only GET and HEAD\n');
      }
      const url = new URL(req.url, 'http://x');
      let path;
      try {
        path = decodeURIComponent(url.pathname);
      } catch {
        return fail(400, 'bad escape in the path\n');
      }
      if (path.includes('\0')) return fail(400, 'bad path\n');
      const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
      if (file !== root && !file.startsWith(root + sep)) return fail(403, 'outside the site\n');
      let st, real;
      try {
        [st, real] = await Promise.all([stat(file), realpath(file)]);
      } catch {
        return fail(404, 'not found\n');
      }
      // A link inside the site to a file outside it is not followed.
      if (real !== realRoot && !real.startsWith(realRoot + sep)) return fail(403, 'outside the site\n');
      if (st.isDirectory()) {
        res.writeHead(301, { ...headers, Location: url.pathname + '/' + url.search, 'Content-Length': 0 });
        return res.end();
      }
      if (!st.isFile()) return fail(404, 'not found\n');

      const entry = await entryFor(file, st);
      const ext = extname(file);
      let body = entry.body, encoding = null;
      if (compressible.has(ext)) {
        headers.Vary = 'Accept-Encoding';
        const wanted = new Negotiator(req).encoding(['br', 'gzip', 'identity'], { preferred: ['br', 'gzip'] });
        if (wanted in encoders) {
          const b = await encodedBody(entry, wanted);
          if (b) [body, encoding] = [b, wanted];
        }
      }
      headers.ETag = `"${entry.hash}${encoding ? '-' + encoders[encoding].tag : ''}"`;
      headers['Last-Modified'] = entry.lastModified;
      if (fresh(req.headers, { etag: headers.ETag, 'last-modified': headers['Last-Modified'] })) {
        res.writeHead(304, headers);
        return res.end();
      }
      headers['Content-Type'] = types[ext] || 'application/octet-stream';
      headers['Content-Length'] = body.length;
      if (encoding) headers['Content-Encoding'] = encoding;
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : body);
    } catch (e) {
      if (!res.headersSent) fail(500, 'cannot read the file\n');
      else res.destroy(e);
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
