// Takes the README's pictures of the playground: the guessing game played
// a few rounds in the Linux build, on a desktop's screen (1280×800) and
// on a phone's (390×844).
//   node shot.mjs [SITE] [DIR]   (default ../build-web/site, ../docs)
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './chromium.mjs';
import { serve } from './serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const site = resolve(process.argv[2] || join(here, '..', 'build-web', 'site'));
const dir = resolve(process.argv[3] || join(here, '..', 'docs'));
const sizes = [['playground.png', 1280, 800], ['playground-phone.png', 390, 844]];

const server = await serve(site, 0);
const browser = await launch({ hasTouch: true });
try {
  for (const [name, width, height] of sizes) {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width, height });
    await page.emulateMedia({ colorScheme: 'light' });
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
    await page.selectOption('#example', 'guess');
    await page.click('#run');
    for (const g of ['50', '25', '37']) {
      await page.waitForTimeout(300);
      await page.keyboard.type(`${g}\r`);
    }
    await page.waitForTimeout(500);
    const png = join(dir, name);
    await page.screenshot({ path: png });
    console.log(`wrote ${png}`);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
