// The page's debugger in headless Chromium, both builds: a breakpoint
// set in the gutter of the fib example, Debug, the stopped line
// highlighted, a step into the call with the variables panel and the
// calls, p from its input line, and Continue to the end; a breakpoint
// moved off a comment, Next, Finish and Stop.
//   node --test test/   (after `make web`; MORVIK_SITE names another build)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { start, stop } from './site.mjs';

let server, browser, url, page;

before(async () => {
  ({ server, browser, url } = await start());
  page = await browser.context.newPage();
  page.on('pageerror', (e) => { throw e; });
  await page.goto(url);
  await page.waitForSelector('body[data-ready="1"]', { state: 'attached' });
});

after(() => stop(server, browser));

const screen = () => page.evaluate(async () => {
  await window.playground.settled();
  return window.playground.screen().join('\n');
});

const breakpoints = () => page.evaluate(() => window.playground.breakpoints());

// Clicks the breakpoint gutter beside line n of the editor.
async function toggle(n) {
  const at = await page.evaluate((line) => {
    const row = document.querySelectorAll('.cm-line')[line - 1].getBoundingClientRect();
    const gutter = document.querySelector('.cm-breakpoint-gutter').getBoundingClientRect();
    return { x: gutter.left + gutter.width / 2, y: row.top + row.height / 2 };
  }, n);
  await page.mouse.click(at.x, at.y);
}

// Waits for the run to stop; gives the highlighted line's text and the
// two panels.
async function stopped() {
  try {
    await page.waitForSelector('body[data-debug="stopped"]', { state: 'attached', timeout: 10000 });
  } catch {
    assert.fail(`the run never stopped; status "${await page.textContent('#status')}", the terminal:\n${await screen()}`);
  }
  return page.evaluate(() => ({
    line: document.querySelector('.cm-debug-current')?.textContent ?? null,
    variables: document.getElementById('variables').textContent,
    calls: document.getElementById('calls').textContent,
  }));
}

for (const build of ['morvikx', 'morvik']) {
  test(`fib under the debugger in ${build}`, async () => {
    await page.selectOption('#example', 'fib');
    await page.selectOption('#build', build);
    const runs = await page.evaluate(() => Number(document.body.dataset.runs || 0));
    await toggle(10);
    assert.deepEqual(await breakpoints(), [10]);
    await page.click('#debug');

    let s = await stopped();
    assert.equal(s.line, '    printnum(fib(i));');
    assert.equal(s.variables, '  i = 0\n');
    assert.match(s.calls, /^ {2}main\(\) at line 10\n {2}\(start\) at line 2/m);

    await page.click('#step');
    s = await stopped();
    assert.equal(s.line, 'fib int n; [');
    assert.equal(s.variables, '  n = 0\n');
    assert.equal(s.calls, '  fib(n = 0) at line 16\n  main() at line 10\n  (start) at line 2\n');

    await page.fill('#inspect input', 'n + 40');
    await page.press('#inspect input', 'Enter');
    s = await stopped();
    assert.match(await screen(), /n \+ 40 = 40/);
    assert.match(s.variables, /^ {2}n = 0$/m);

    // The breakpoint cleared at the stop: Continue runs to the end.
    await toggle(10);
    assert.deepEqual(await breakpoints(), []);
    await page.waitForTimeout(100);
    await page.click('#continue');
    await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n, runs, { timeout: 10000 });
    assert.match(await page.textContent('#status'), /^exit status 0/);
    const text = await screen();
    assert.match(text, /fib\(20\) = 6765$/);
    assert.doesNotMatch(text, /^ {2}i = 0$/m, 'an answer of v shows in the terminal');
    assert.equal(await page.locator('.cm-debug-current').count(), 0);
  });
}

// A breakpoint on the comment above fib moves, in the gutter, to the
// line of its body;
// Next stays in the call, Finish shows its value and stops in main, and
// Stop ends the run at a stop as q does; without breakpoints the run
// stops before its first statement.
for (const build of ['morvikx', 'morvik']) {
  test(`next, finish and stop in ${build}`, async () => {
    await page.selectOption('#example', 'fib');
    await page.selectOption('#build', build);
    const runs = await page.evaluate(() => Number(document.body.dataset.runs || 0));
    await toggle(15);
    await page.click('#debug');

    let s = await stopped();
    assert.deepEqual(await breakpoints(), [16]);
    assert.equal(s.line, 'fib int n; [');

    await page.click('#next');
    s = await stopped();
    assert.equal(s.line, '  if (n < 2) return n;');
    assert.equal(s.variables, '  n = 0\n');

    await page.click('#finish-call');
    s = await stopped();
    assert.equal(s.line, '    newline()');
    assert.match(await screen(), /fib returned 0\n0\n/);
    assert.equal(s.variables, '  i = 0\n');
    assert.equal(s.calls, '  main() at line 11\n  (start) at line 2\n');

    await page.click('#stop');
    await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n, runs, { timeout: 10000 });
    // As Ctrl-C or q at the prompt: the run ends with error 99 there.
    assert.match(await page.textContent('#status'), /^exit status 1, .*; error 99 at line 11, column 5$/);
    assert.doesNotMatch(await screen(), /fib\(1\) = /);
    assert.equal(await page.locator('.cm-debug-current').count(), 0);
    assert.equal(await page.isDisabled('#next'), true);
    // Without a breakpoint, Debug stops before the first statement.
    await toggle(16);
    assert.deepEqual(await breakpoints(), []);
    await page.click('#debug');
    s = await stopped();
    assert.equal(s.line, '[ main() ]');
    assert.equal(s.calls, '  (start) at line 2\n');
    await page.click('#continue');
    await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n + 1, runs, { timeout: 10000 });
    assert.match(await page.textContent('#status'), /^exit status 0/);
  });
}
