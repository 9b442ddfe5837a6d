// Times an example in the playground against the host's interpreter:
// the run's time as the worker measures it (the module's whole process,
// from start to exit, without its download and compilation) beside the
// wall-clock time of the host's process, median of RUNS each.
//   node bench.mjs [EXAMPLE] [RUNS]   (default fib, 5; after `make` and `make web`)
import { spawnSync } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './chromium.mjs';
import { serve } from './serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const top = resolve(here, '..');
const name = process.argv[2] || 'fib';
const runs = Number(process.argv[3] || 5);
const site = resolve(process.env.MORVIK_SITE || join(top, 'build-web', 'site'));
const host = resolve(process.env.MORVIK_BUILD || join(top, 'build'));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function native(bin) {
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const t0 = process.hrtime.bigint();
    const r = spawnSync(join(host, bin), ['-r', join(top, 'examples', `${name}.mv`)], { cwd: host, input: '' });
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
    if (r.status !== 0) throw new Error(`${bin} -r ${name}: status ${r.status}\n${r.stdout}${r.stderr}`);
  }
  return median(times);
}

const server = await serve(site, 0);
const browser = await launch();
try {
  const page = await browser.context.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
  await page.selectOption('#example', name);
  console.log(`| build | browser ms | host ms | ratio |\n|---|---|---|---|`);
  for (const bin of ['morvikx', 'morvik']) {
    await page.selectOption('#build', bin);
    const times = [];
    for (let i = 0; i < runs; ++i) {
      await page.click('#run');
      await page.waitForSelector('body[data-state="done"]', { state: 'attached' });
      const status = await page.textContent('#status');
      const m = /^exit status 0, ([\d.]+) ms/.exec(status);
      if (!m) throw new Error(`${bin}: ${status}`);
      times.push(Number(m[1]));
    }
    const b = median(times), h = native(bin);
    console.log(`| ${bin} | ${b} | ${h.toFixed(1)} | ${(b / h).toFixed(2)} |`);
  }
} finally {
  await browser.close();
  server.close();
}
