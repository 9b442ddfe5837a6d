// The files of a tab in headless Chromium: what a program writes is
// there for the next run and after a reload, in both builds; uploads
// reach a program byte for byte, downloads give back what it wrote;
// Delete and a program's remove take files away; each tab has its own.
//   node --test test/   (after `make web`; MORVIK_SITE names another build)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { start, stop } from './site.mjs';

const builds = ['morvikx', 'morvik'];

let server, browser, url, page;

before(async () => {
  ({ server, browser, url } = await start());
  page = await browser.context.newPage();
  await ready(page, url);
});

after(() => stop(server, browser));

// Opens `address` in `p`, or with none reloads it, and waits for the
// modules and the tab's files.
async function ready(p, address) {
  if (address) {
    p.on('pageerror', (e) => { throw e; });
    await p.goto(address);
  } else if (address === undefined) {
    await p.reload();
  }
  await p.waitForSelector('body[data-ready="1"]', { state: 'attached' });
  await p.waitForSelector('#files[data-loaded="1"]', { state: 'attached' });
}

async function setProgram(text, p = page) {
  await p.click('.cm-content');
  await p.keyboard.press('Control+A');
  await p.keyboard.insertText(text);
}

// Runs the editor's program in `build` to its end, with its files kept;
// gives the terminal's text.
async function run(build, text, p = page) {
  await setProgram(text, p);
  await p.selectOption('#build', build);
  const runs = await p.evaluate(() => Number(document.body.dataset.runs || 0));
  await p.click('#run');
  await p.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n, runs, { timeout: 10000 });
  await p.waitForSelector('#files:not([data-saving])', { state: 'attached' });
  const shown = await p.evaluate(async () => {
    await window.playground.settled();
    return window.playground.screen().join('\n');
  });
  assert.match(await p.textContent('#status'), /^exit status 0/, `the run in ${build} showed:\n${shown}`);
  return shown;
}

// The file list: name and the size shown.
const listed = (p = page) => p.$$eval('#file-list li[data-name]', (els) =>
  els.map((e) => [e.dataset.name, e.querySelector('.size').textContent]));

const writer = (name, text) => `[ main() ]\nmain [\n  int f;\n  f = fopen("${name}", 'w');\n` +
  `  fprint(f, "${text}");\n  fclose(f)\n]\n`;
const reader = (name) => `[ main() ]\nmain [\n  int f, n;\n  char buf(513);\n  f = fopen("${name}", 'r');\n` +
  `  if (f < 0) [ println("none"); return 0 ]\n  while ((n = fread(f, buf)) > 0) [ buf(n) = 0; print(buf) ]\n` +
  `  fclose(f)\n]\n`;
const copier = (from, to) => `[ main() ]\nmain [\n  int in, out, n;\n  char buf(512);\n` +
  `  in = fopen("${from}", 'r');\n  out = fopen("${to}", 'w');\n` +
  `  while ((n = fread(in, buf)) > 0) fwrite(out, buf, n);\n  fclose(in);\n  fclose(out)\n]\n`;

async function download(name, p = page) {
  const [d] = await Promise.all([p.waitForEvent('download'),
    p.click(`#file-list li[data-name="${name}"] button:text("Download")`)]);
  assert.equal(d.suggestedFilename(), name);
  return readFileSync(await d.path());
}

describe('files', () => {
  test('what a program writes is there for the next run and after a reload', async () => {
    assert.deepEqual(await listed(), []);
    assert.match(await page.textContent('#file-list'), /None yet/);
    for (const build of builds) {
      await run(build, writer('out.txt', `written by ${build}`));
      const size = `${`written by ${build}`.length} B`;
      assert.deepEqual(await listed(), [['out.txt', size]]);
      await ready(page);
      assert.deepEqual(await listed(), [['out.txt', size]], 'the reload lost the file');
      assert.equal(await run(build === 'morvik' ? 'morvikx' : 'morvik', reader('out.txt')), `written by ${build}`);
    }
  });

  test('a file left open when the program ends the process is written out', async () => {
    for (const build of builds) {
      await run(build, `[ main() ]\nmain [ int f; f = fopen("${build}.txt", 'w'); fprint(f, "open"); MC(10) ]\n`);
      assert.deepEqual((await listed()).find(([n]) => n === `${build}.txt`), [`${build}.txt`, '4 B']);
      await page.click(`#file-list li[data-name="${build}.txt"] button:text("Delete")`);
    }
  });

  test('an upload reaches a program byte for byte, and the copy it writes downloads the same', async () => {
    const data = Buffer.from(Array.from({ length: 1500 }, (_, i) => (i * 7) & 255));
    await page.setInputFiles('#upload', { name: 'data.bin', mimeType: 'application/octet-stream', buffer: data });
    await page.waitForSelector('#file-list li[data-name="data.bin"]');
    assert.ok((await download('data.bin')).equals(data));
    for (const build of builds) {
      await run(build, copier('data.bin', `${build}.bin`));
      assert.ok((await download(`${build}.bin`)).equals(data), `${build} changed the bytes`);
    }
    assert.deepEqual((await listed()).map(([n]) => n), ['data.bin', 'morvik.bin', 'morvikx.bin', 'out.txt']);
  });

  test('Delete and a program\'s remove take a file away for good', async () => {
    await page.click('#file-list li[data-name="morvik.bin"] button:text("Delete")');
    await run('morvikx', '[ remove("morvikx.bin") ]\n');
    await page.waitForSelector('#files:not([data-saving])', { state: 'attached' });
    await ready(page);
    assert.deepEqual((await listed()).map(([n]) => n), ['data.bin', 'out.txt']);
    assert.equal(await run('morvik', reader('morvik.bin')), 'none');
  });

  test('Upload and Delete wait while a program runs', async () => {
    await setProgram('[ main() ]\nmain [ char b(20); MC(b, 15) ]\n');
    await page.click('#run');
    await page.waitForSelector('body[data-state="running"]', { state: 'attached' });
    assert.equal(await page.isDisabled('#upload'), true);
    assert.equal(await page.isDisabled('#file-list li[data-name="out.txt"] button:text("Delete")'), true);
    await page.click('#stop');
    await page.waitForSelector('body[data-state="done"]', { state: 'attached' });
    assert.equal(await page.isDisabled('#upload'), false);
    assert.deepEqual((await listed()).map(([n]) => n), ['data.bin', 'out.txt']);
  });

  test('a closed tab\'s files go after 30 days unused, an open tab\'s stay', async () => {
    // In the page's store: `old` marked as last used long ago, each with
    // a file; gives those of `ids` that still have a file.
    const store = (p, ids, old = []) => p.evaluate(([ids, old]) => new Promise((ok, fail) => {
      const r = indexedDB.open('morvik-files');
      r.onerror = () => fail(r.error);
      r.onsuccess = () => {
        const t = r.result.transaction(['files', 'tabs'], 'readwrite');
        for (const tab of old) {
          t.objectStore('tabs').put({ tab, used: 0 });
          t.objectStore('files').put({ tab, name: 'old.txt', data: new Uint8Array([1]) });
        }
        const all = t.objectStore('files').getAllKeys();
        t.oncomplete = () => {
          r.result.close();
          ok(ids.filter((id) => all.result.some(([tab]) => tab === id)));
        };
      };
    }), [ids, old]);
    const other = await browser.context.newPage();
    await ready(other, url);
    const open = await other.evaluate(() => sessionStorage.getItem('morvik-tab'));
    const ids = ['closed', open];
    assert.deepEqual(await store(page, ids, ids), ids);
    await ready(page);
    assert.deepEqual(await store(page, ids), [open], 'the open tab\'s files went, or the closed one\'s stayed');
    await other.close();
    await ready(page);
    assert.deepEqual(await store(page, ids), []);
    assert.deepEqual((await listed()).map(([n]) => n), ['data.bin', 'out.txt']);
  });

  test('what a run writes before the tab\'s files are loaded is kept', async () => {
    // The tab's lock, and so its files, held back until the test lets go.
    const p = await browser.context.newPage();
    await p.addInitScript(() => {
      const request = navigator.locks.request.bind(navigator.locks);
      const held = new Promise((go) => { window.letFilesLoad = go; });
      navigator.locks.request = (...args) => held.then(() => request(...args));
    });
    p.on('pageerror', (e) => { throw e; });
    await p.goto(url);
    await p.waitForSelector('body[data-ready="1"]', { state: 'attached' });
    await run('morvikx', writer('early.txt', 'early'), p);
    assert.equal(await p.getAttribute('#files', 'data-loaded'), null);
    await p.evaluate(() => window.letFilesLoad());
    await p.waitForSelector('#files[data-loaded="1"]', { state: 'attached' });
    await p.reload();
    await p.evaluate(() => window.letFilesLoad());
    await p.waitForSelector('#files[data-loaded="1"]', { state: 'attached' });
    assert.deepEqual(await listed(p), [['early.txt', '5 B']]);
    assert.equal(await p.textContent('#files-note'), '');
    await p.close();
  });

  test('each tab has its own files; a copied tab starts with a copy', async () => {
    const other = await browser.context.newPage();
    await ready(other, url);
    assert.deepEqual(await listed(other), []);
    await run('morvikx', writer('other.txt', 'x'), other);
    await other.close();

    // A page that the tab opens starts with the tab's session storage.
    const [copy] = await Promise.all([page.waitForEvent('popup'), page.evaluate(() => window.open(location.href))]);
    copy.on('pageerror', (e) => { throw e; });
    await ready(copy, null);
    assert.deepEqual((await listed(copy)).map(([n]) => n), ['data.bin', 'out.txt']);
    await copy.click('#file-list li[data-name="out.txt"] button:text("Delete")');
    await run('morvik', writer('copy.txt', 'y'), copy);
    await ready(copy);
    assert.deepEqual((await listed(copy)).map(([n]) => n), ['copy.txt', 'data.bin']);
    await copy.close();

    await ready(page);
    assert.deepEqual((await listed()).map(([n]) => n), ['data.bin', 'out.txt']);
  });
});
