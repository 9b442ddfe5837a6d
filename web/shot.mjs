// Takes the README's picture of the playground: the guessing game played
// a few rounds in the Linux build.
//   node shot.mjs [SITE] [PNG]   (default ../build-web/site, ../docs/playground.png)
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './chromium.mjs';
import { serve } from './serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = resolve(process.argv[2] || join(here, '..', 'build-web', 'site'));
const png = resolve(process.argv[3] || join(here, '..', 'docs', 'playground.png'));

const server = await serve(site, 0);
const browser = await launch();
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 640 });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
  await page.selectOption('#example', 'guess');
  await page.click('#run');
  for (const g of ['50', '25', '37']) {
    await page.waitForTimeout(300);
    await page.keyboard.type(`${g}\r`);
  }
  await page.waitForTimeout(500);
  await page.screenshot({ path: png });
  console.log(`wrote ${png}`);
} finally {
  await browser.close();
  server.close();
}
