// Times programs in the playground against the host's interpreter: the
// run's time as the worker measures it (the module's whole process, from
// start to exit, without its download and compilation) beside the
// wall-clock time of the host's `-r` process, median of RUNS each, in both
// builds, the two sides' runs taking turns; then whether every browser run
// is within twice the host's time.
//   node bench.mjs [--runs N] [NAME|FILE ...]   (after `make` and `make web`)
// A NAME is an example of examples/, which the page offers; a FILE (a path)
// is put into the page through its share link. Without either, the five
// long benchmarks of bench/morvik; RUNS is 5 unless given.
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './chromium.mjs';
import { serve } from './serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const top = resolve(here, '..');
const site = resolve(process.env.MORVIK_SITE || join(top, 'build-web', 'site'));
const host = resolve(process.env.MORVIK_BUILD || join(top, 'build'));
const BENCHMARKS = ['sieve', 'fib', 'loops', 'strings', 'calls'];
const LIMIT = 2;

let runs = 5;
const names = [];
for (let i = 2; i < process.argv.length; ++i) {
  if (process.argv[i] === '--runs') runs = Number(process.argv[++i]);
  else names.push(process.argv[i]);
}
if (!(runs >= 1)) throw new Error('--runs takes a number from 1');
if (!names.length) names.push(...BENCHMARKS.map((b) => join(top, 'bench', 'morvik', `${b}.ipl`)));

// What one name stands for: its label, its file for the host, and its
// text when the page has to be given it.
const programs = names.map((n) => {
  const isFile = n.includes('/') || existsSync(n);
  const file = isFile ? resolve(n) : join(top, 'examples', `${n}.mv`);
  return { label: isFile ? basename(n) : n, file, text: isFile ? readFileSync(file, 'latin1') : null, example: isFile ? null : n };
});

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// One run of the host's `-r` process; its wall-clock milliseconds.
function native(bin, file) {
  const t0 = process.hrtime.bigint();
  const r = spawnSync(join(host, bin), ['-r', file], { cwd: host, input: '' });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  if (r.status !== 0) throw new Error(`${bin} -r ${file}: status ${r.status}\n${r.stdout}${r.stderr}`);
  return ms;
}

// The share link's form of a text: base64url of its bytes.
const encode = (text) => Buffer.from(text, 'latin1').toString('base64url');

const server = await serve(site, 0);
const browser = await launch();
let worst = 0;
try {
  const base = `http://127.0.0.1:${server.address().port}/`;
  console.log(`runs: ${runs}\n\n| program | build | browser ms | host ms | ratio |\n|---|---|---|---|---|`);
  for (const p of programs) {
    const page = await browser.context.newPage();
    await page.goto(p.text === null ? base : `${base}#${new URLSearchParams({ program: encode(p.text) })}`);
    await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
    if (p.example) await page.selectOption('#example', p.example);
    for (const bin of ['morvikx', 'morvik']) {
      await page.selectOption('#build', bin);
      // The browser's runs and the host's take turns, so that a change
      // of the machine's load reaches both sides alike.
      const times = [], hosts = [];
      for (let i = 0; i < runs; ++i) {
        await page.click('#run');
        await page.waitForSelector('body[data-state="done"]', { state: 'attached', timeout: 120000 });
        const status = await page.textContent('#status');
        const m = /^exit status 0, ([\d.]+) ms/.exec(status);
        if (!m) throw new Error(`${p.label} in ${bin}: ${status}`);
        times.push(Number(m[1]));
        hosts.push(native(bin, p.file));
      }
      const b = median(times), h = median(hosts);
      worst = Math.max(worst, b / h);
      console.log(`| ${p.label} | ${bin} | ${b.toFixed(1)} | ${h.toFixed(1)} | ${(b / h).toFixed(2)} |`);
    }
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
console.log(`\ntarget browser within ${LIMIT} times the host's time: highest ${worst.toFixed(2)}, ${worst <= LIMIT ? 'met' : 'not met'}`);
