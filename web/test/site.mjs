// What the browser tests share: the built site (MORVIK_SITE names another
// build), served on a free port, with headless Chromium to open it.
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from '../chromium.mjs';
import { serve } from '../serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const site = resolve(process.env.MORVIK_SITE || join(here, '..', '..', 'build-web', 'site'));

// Serves the site and starts the browser, `options` going to its context;
// when the browser does not start, the server is closed again.
export async function start(options) {
  const server = await serve(site, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  try {
    return { server, url, browser: await launch(options) };
  } catch (e) {
    server.close();
    throw e;
  }
}

// Closes what `start` opened; either may be missing.
export async function stop(server, browser) {
  await browser?.close();
  server?.close();
}
