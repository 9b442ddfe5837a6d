// The playground's server: compression, validators and what it refuses,
// over plain HTTP on a small site of its own; then the built site in
// headless Chromium, whose second load transfers next to nothing.
//   node --test test/   (the browser test after `make web`; MORVIK_SITE names another build)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer, request } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import zlib from 'node:zlib';
import { serve } from '../serve.mjs';
import { site, start, stop } from './site.mjs';

// One answer as it came, body not decoded.
function get(port, path, headers = {}, method = 'GET') {
  return new Promise((ok, fail) => {
    const req = request({ host: '127.0.0.1', port, path, method, headers }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    });
    req.on('error', fail);
    req.end();
  });
}

const decoders = { br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync };
const decoded = (r) => (r.headers['content-encoding'] ? decoders[r.headers['content-encoding']](r.body) : r.body);

describe('the server', () => {
  let dir, server, port, outside;
  const script = Buffer.from('const greeting = "hello";\n'.repeat(400));

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'morvik-site-'));
    outside = mkdtempSync(join(tmpdir(), 'morvik-outside-'));
    writeFileSync(join(dir, 'index.html'), '<!doctype html><title>t</title>\n'.repeat(20));
    writeFileSync(join(dir, 'page.js'), script);
    writeFileSync(join(dir, 'tiny.css'), 'a{}');
    writeFileSync(join(dir, 'picture.png'), script);
    mkdirSync(join(dir, 'sub'));
    writeFileSync(join(dir, 'sub', 'index.html'), 'sub');
    writeFileSync(join(outside, 'secret.txt'), 'secret');
    symlinkSync(join(outside, 'secret.txt'), join(dir, 'link.txt'));
    server = await serve(dir, 0);
    port = server.address().port;
  });

  after(() => {
    server?.close();
    rmSync(dir, { recursive: true, force: true });
    rmSync(outside, { recursive: true, force: true });
  });

  test('compresses as the browser accepts, and the body decodes to the file', async () => {
    const cases = [['br, gzip, deflate', 'br'], ['gzip', 'gzip'], ['gzip;q=1, br;q=0.5', 'gzip'],
      ['', undefined], ['identity', undefined], ['br;q=0, gzip;q=0', undefined], ['deflate', undefined]];
    const tags = new Set();
    for (const [accept, encoding] of cases) {
      const r = await get(port, '/page.js', accept ? { 'Accept-Encoding': accept } : {});
      assert.equal(r.status, 200, accept);
      assert.equal(r.headers['content-encoding'], encoding, accept);
      assert.equal(r.headers.vary, 'Accept-Encoding');
      assert.equal(Number(r.headers['content-length']), r.body.length);
      assert.ok(decoded(r).equals(script), `${accept}: the body is not the file`);
      if (encoding) assert.ok(r.body.length * 10 < script.length, `${encoding}: ${r.body.length} bytes`);
      tags.add(`${encoding}:${r.headers.etag}`);
    }
    // One ETag for each form of the file, so that no cache mixes them.
    assert.equal(new Set([...tags].map((t) => t.split(':')[1])).size, 3, [...tags].join(' '));
  });

  test('sends pictures and files that would not shrink as they are', async () => {
    for (const path of ['/picture.png', '/tiny.css']) {
      const r = await get(port, path, { 'Accept-Encoding': 'br, gzip' });
      assert.equal(r.status, 200);
      assert.equal(r.headers['content-encoding'], undefined, path);
    }
  });

  test('every answer carries the isolation and caching headers', async () => {
    for (const path of ['/', '/page.js', '/missing.js', '/%E0']) {
      const r = await get(port, path);
      assert.equal(r.headers['cross-origin-opener-policy'], 'same-origin', path);
      assert.equal(r.headers['cross-origin-embedder-policy'], 'require-corp', path);
      assert.equal(r.headers['cache-control'], 'no-cache', path);
    }
    const plain = await serve(dir, 0, false);
    try {
      const r = await get(plain.address().port, '/page.js');
      assert.equal(r.headers['cross-origin-opener-policy'], undefined);
      assert.equal(r.headers['cache-control'], 'no-cache');
      assert.ok(r.headers.etag);
    } finally {
      plain.close();
    }
  });

  test('a request with a matching validator gets 304, a changed file 200', async () => {
    const br = { 'Accept-Encoding': 'br' };
    const first = await get(port, '/page.js', br);
    const { etag } = first.headers;
    const lastModified = first.headers['last-modified'];
    assert.match(etag, /^"[\w-]+-br"$/);
    assert.ok(lastModified);
    for (const validator of [{ 'If-None-Match': etag }, { 'If-None-Match': `"other", W/${etag}` },
      { 'If-None-Match': '*' }, { 'If-Modified-Since': lastModified }]) {
      const r = await get(port, '/page.js', { ...br, ...validator });
      assert.equal(r.status, 304, JSON.stringify(validator));
      assert.equal(r.body.length, 0);
      assert.equal(r.headers.etag, etag);
      assert.equal(r.headers['cross-origin-embedder-policy'], 'require-corp');
    }
    const stale = [[{ 'If-None-Match': '"other"' }, br], [{ 'If-None-Match': etag }, { 'Accept-Encoding': 'gzip' }],
      [{ 'If-None-Match': etag, 'Cache-Control': 'no-cache' }, br],
      [{ 'If-Modified-Since': new Date(Date.parse(lastModified) - 1000).toUTCString() }, br]];
    for (const [validator, accept] of stale) {
      const r = await get(port, '/page.js', { ...accept, ...validator });
      assert.equal(r.status, 200, JSON.stringify(validator));
      assert.ok(decoded(r).equals(script));
    }

    // The same size and a later time: the server reads the file again.
    const changed = Buffer.from(script.toString().replace('hello', 'HELLO'));
    writeFileSync(join(dir, 'page.js'), changed);
    const later = new Date(Date.parse(lastModified) + 5000);
    utimesSync(join(dir, 'page.js'), later, later);
    const r = await get(port, '/page.js', { ...br, 'If-None-Match': etag });
    assert.equal(r.status, 200);
    assert.notEqual(r.headers.etag, etag);
    assert.ok(decoded(r).equals(changed), 'the answer is the file as it was');
    writeFileSync(join(dir, 'page.js'), script);
  });

  test('HEAD gives the headers alone', async () => {
    const r = await get(port, '/page.js', { 'Accept-Encoding': 'gzip' }, 'HEAD');
    assert.equal(r.status, 200);
    assert.equal(r.body.length, 0);
    assert.equal(r.headers['content-encoding'], 'gzip');
    assert.ok(Number(r.headers['content-length']) > 0);
  });

  test('refuses what is not a file of the site, and keeps serving', async () => {
    const cases = [['/%E0', 400], ['/a%00b', 400], ['/..%2f..%2fetc%2fpasswd', 403], ['/link.txt', 403],
      ['/missing.js', 404], ['/sub', 301]];
    for (const [path, status] of cases) {
      const r = await get(port, path);
      assert.equal(r.status, status, path);
      assert.doesNotMatch(r.body.toString(), /secret|root:/, path);
    }
    assert.equal((await get(port, '/sub?x=1')).headers.location, '/sub/?x=1');
    assert.equal((await get(port, '/sub/')).body.toString(), 'sub');
    const post = await get(port, '/page.js', {}, 'POST');
    assert.equal(post.status, 405);
    assert.equal(post.headers.allow, 'GET, HEAD');
    assert.equal((await get(port, '/')).status, 200);
  });
});

describe('the site in Chromium', { skip: !existsSync(join(site, 'page.js')) && 'no built site' }, () => {
  let server, browser, url;

  before(async () => {
    ({ server, browser, url } = await start());
  });

  after(() => stop(server, browser));

  // Bytes the page's own loads transferred, the files they fetched, and
  // the largest file's transferred and decoded sizes. The page's two
  // workers fetch worker.js each, the second sometimes after the page is
  // ready, so a file counts once however often it came.
  const transfers = (p) => p.evaluate(() => {
    const all = [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')]
      .filter((e) => e.name.startsWith(location.origin));
    const page = all.find((e) => e.name.endsWith('/page.js'));
    return { total: all.reduce((n, e) => n + e.transferSize, 0), files: new Set(all.map((e) => e.name)).size,
      page: [page.transferSize, page.encodedBodySize, page.decodedBodySize] };
  });

  test('the page arrives compressed, and loaded again costs only headers', async () => {
    const p = await browser.context.newPage();
    p.on('pageerror', (e) => { throw e; });
    const encodings = {};
    // The best encoding that the browser offered.
    p.on('response', async (r) => {
      const accepted = (await r.request().allHeaders())['accept-encoding'] || '';
      encodings[new URL(r.url()).pathname] = [(await r.allHeaders())['content-encoding'],
        /\bbr\b/.test(accepted) ? 'br' : 'gzip'];
    });
    await p.goto(url);
    await p.waitForSelector('body[data-ready="1"]', { state: 'attached' });
    const first = await transfers(p);
    const [, encoded, size] = first.page;
    const [sent, best] = encodings['/page.js'];
    assert.equal(sent, best);
    assert.ok(encoded * 3 < size, `page.js: ${encoded} bytes for ${size}`);

    await p.reload();
    await p.waitForSelector('body[data-ready="1"]', { state: 'attached' });
    const again = await transfers(p);
    console.log(`first load: ${first.total} bytes in ${first.files} files (page.js ${encoded} of ${size}, ${sent}); ` +
      `again: ${again.total} bytes`);
    assert.equal(again.files, first.files);
    assert.equal(again.page[1], 0, 'page.js came again');
    assert.ok(again.total < first.total / 20, `again ${again.total} bytes`);
    await p.close();
  });

  test('a host that sends the modules with another type: both builds still run', async () => {
    // The site through a host that gives .wasm the type of any file.
    const host = createServer(async (req, res) => {
      const r = await fetch(url + req.url.slice(1));
      res.writeHead(r.status, { 'Cross-Origin-Opener-Policy': 'same-origin',
        'Cross-Origin-Embedder-Policy': 'require-corp',
        'Content-Type': req.url.endsWith('.wasm') ? 'application/octet-stream' : r.headers.get('content-type') });
      res.end(Buffer.from(await r.arrayBuffer()));
    });
    await new Promise((ok) => host.listen(0, '127.0.0.1', ok));
    const p = await browser.context.newPage();
    try {
      p.on('pageerror', (e) => { throw e; });
      await p.goto(`http://127.0.0.1:${host.address().port}/`);
      await p.waitForSelector('body[data-ready="1"]', { state: 'attached', timeout: 10000 });
      await p.selectOption('#example', 'hello');
      for (const [n, build] of ['morvikx', 'morvik'].entries()) {
        await p.selectOption('#build', build);
        await p.click('#run');
        await p.waitForSelector(`body[data-runs="${n + 1}"]`, { state: 'attached' });
        assert.match(await p.textContent('#status'), /^exit status 0/, build);
        assert.equal(await p.evaluate(async () => {
          await window.playground.settled();
          return window.playground.screen().join('\n');
        }), 'Hello, world.');
      }
    } finally {
      await p.close();
      host.close();
    }
  });
});
