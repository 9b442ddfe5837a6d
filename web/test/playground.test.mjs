// The playground in a real browser: headless Chromium opens the built
// page from a local server and runs programs in both builds, typing into
// the terminal as a user would.
//   node --test test/   (after `make web`; MORVIK_SITE names another build)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { deflateRawSync, inflateRawSync } from 'node:zlib';
import { join } from 'node:path';
import { serve } from '../serve.mjs';
import { launch } from '../chromium.mjs';
import { site, start, stop } from './site.mjs';

const builds = ['morvikx', 'morvik'];

let server, browser, url, page;

before(async () => {
  ({ server, browser, url } = await start({ hasTouch: true }));
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: url.slice(0, -1) });
  page = await open();
});

after(() => stop(server, browser));

// A new tab at `address`, ready to run, `viewport` its size.
async function open(address = url, viewport = null) {
  const p = await browser.context.newPage();
  p.on('pageerror', (e) => { throw e; });
  if (viewport) await p.setViewportSize(viewport);
  await p.goto(address);
  await ready(p);
  return p;
}

const ready = (p) => p.waitForSelector('body[data-ready="1"]', { state: 'attached' });

// Presses Share and gives the link once it is made.
async function share(p = page) {
  const n = await p.evaluate(() => Number(document.body.dataset.shares || 0));
  await p.click('#share');
  await p.waitForFunction((k) => Number(document.body.dataset.shares || 0) > k, n, { polling: 50 });
  return p.inputValue('#link');
}

const editorText = (p = page) => p.evaluate(() => window.playground.program().trimEnd());

const screen = (p = page) => p.evaluate(async () => {
  await window.playground.settled();
  return window.playground.screen().join('\n');
});

async function waitFor(pattern, p = page) {
  try {
    await p.waitForFunction((src) => new RegExp(src).test(window.playground.screen().join('\n')),
      pattern.source, { timeout: 10000, polling: 50 });
  } catch {
    assert.fail(`the terminal never showed ${pattern}; it holds:\n${await screen(p)}`);
  }
}

async function setProgram(text, p = page) {
  await p.click('.cm-content');
  await p.keyboard.press('Control+A');
  await p.keyboard.insertText(text);
}

const runs = (p) => p.evaluate(() => Number(document.body.dataset.runs || 0));
const started = new WeakMap();  // page: the runs it had finished when the last began

// Starts the program in the editor; a run that an earlier test left
// going is stopped first.
async function run(build, p = page) {
  if (await p.getAttribute('body', 'data-state') === 'running') {
    await p.click('#stop');
    await finished(p);
  }
  await p.selectOption('#build', build);
  started.set(p, await runs(p));
  await p.click('#run');
}

// Waits for the run begun last to end; gives the status line.
async function finished(p = page) {
  await p.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n, started.get(p),
    { timeout: 10000, polling: 50 });
  return p.textContent('#status');
}

async function example(name, build) {
  await page.selectOption('#example', name);
  await run(build);
}

test('each build\'s module is at most 1 MB', () => {
  for (const build of builds) {
    const size = statSync(join(site, `${build}.wasm`)).size;
    console.log(`${build}.wasm: ${size} bytes`);
    assert.ok(size <= 1 << 20, `${build}.wasm has ${size} bytes`);
  }
});

test('the page loads and both modules are ready in under 2 seconds', async () => {
  const p = await browser.context.newPage();
  const t0 = Date.now();
  await p.goto(url);
  await p.waitForSelector('body[data-ready="1"]', { state: 'attached' });
  const ms = Date.now() - t0;
  await p.close();
  console.log(`playground ready in ${ms} ms`);
  assert.ok(ms < 2000, `ready after ${ms} ms`);
});

test('the editor marks comments, strings, keywords and machine calls, light and dark', async () => {
  await setProgram('/* note\n[ main() ]\nmain [ int s; if (s) MC(s, "x", 13); else return 0 ]\n');
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.waitForFunction((dark) => (getComputedStyle(document.querySelector('.cm-editor'))
      .backgroundColor !== 'rgba(0, 0, 0, 0)') === dark, scheme === 'dark', { polling: 50 });
    const colors = Object.fromEntries(await page.$$eval('.cm-line span', (els) =>
      els.map((e) => [e.textContent, getComputedStyle(e).color])));
    const plain = await page.$eval('.cm-line', (e) => getComputedStyle(e).color);
    const kinds = { comment: colors['/* note'], string: colors['"x"'], keyword: colors.if, type: colors.int,
      call: colors.MC };
    for (const [kind, color] of Object.entries(kinds)) {
      assert.ok(color && color !== plain, `${scheme}: ${kind} is not marked: ${JSON.stringify(colors)}`);
    }
    assert.equal(colors.else, kinds.keyword);
    assert.equal(new Set(Object.values(kinds)).size, 5, `${scheme}: two kinds look alike: ${JSON.stringify(kinds)}`);
  }
  await page.emulateMedia({ colorScheme: null });
});

describe('examples', () => {
  for (const build of builds) {
    test(`hello and fib in ${build}`, async () => {
      await example('hello', build);
      assert.match(await finished(), /^exit status 0/);
      assert.equal(await screen(), 'Hello, world.');

      await example('fib', build);
      assert.match(await finished(), /^exit status 0/);
      const fib = (n) => (n < 2 ? n : fib(n - 1) + fib(n - 2));
      const lines = Array.from({ length: 21 }, (_, i) => `fib(${i}) = ${fib(i)}`);
      assert.equal(await screen(), lines.join('\n'));
    });

    test(`the guessing game in ${build}, played by halving`, async () => {
      await example('guess', build);
      let low = 1, high = 100, tries = 0, text = '';
      for (;;) {
        await waitFor(new RegExp(`(Your guess: [^\\n]*\\n[^\\n]*\\n?){${tries}}Your guess: $`));
        const g = Math.floor((low + high) / 2);
        ++tries;
        await page.keyboard.type(`${g}\r`);
        await waitFor(new RegExp(`Your guess: ${g}\\n(Too low\\.|Too high\\.|Right, in ${tries} tries\\.)`));
        text = await screen();
        const answer = text.split('\n').at(-2) ?? '';
        if (text.includes(`Right, in ${tries} tries.`)) break;
        if (text.trimEnd().endsWith('Too low.') || answer === 'Too low.') low = g + 1;
        else high = g - 1;
        assert.ok(low <= high && tries < 8, `no number is left after:\n${text}`);
      }
      assert.match(await finished(), /^exit status 0/);
    });
  }
});

describe('keys typed into the terminal', () => {
  // Service 2 in the PC build takes each key at once and echoes it; the
  // Linux build's reads a line's first byte, echoed as the line is typed.
  // Service 12 is 0 with no key waiting (in the Linux build always).
  const text = '[ main() ]\nmain [\n  int c;\n  c = MC(12) * 1000 + MC(2);\n  MC(c, 14)\n]\n';
  for (const [build, keys, shown] of [['morvik', 'x', 'x120'], ['morvikx', 'xy\r', 'xy\n120']]) {
    test(`service 2 in ${build}`, async () => {
      await setProgram(text);
      await run(build);
      await page.waitForTimeout(200);
      await page.keyboard.type(keys);
      assert.match(await finished(), /^exit status 0/);
      assert.equal(await screen(), shown);
    });
  }
});

test('console bytes from 128 on: the PC\'s code page, or UTF-8 in the Linux build', async () => {
  // 196 and 201 are box lines on the PC's screen, 27 an arrow; the Linux
  // build hands its bytes to the terminal as they are (195 169: é).
  const cases = [['morvik', 'MC(196, 1); MC(201, 1); MC(27, 1)', '─╔←'], ['morvikx', 'MC(195, 1); MC(169, 1)', 'é']];
  for (const [build, calls, shown] of cases) {
    await setProgram(`[ main() ]\nmain [ ${calls} ]\n`);
    await run(build);
    assert.match(await finished(), /^exit status 0/);
    assert.equal(await screen(), shown);
  }
});

test('the library\'s machine calls give the same in both builds', async () => {
  // Formatting, sorting, maps and seeded random numbers are the
  // interpreter's own calls, in the page as on the host.
  await setProgram('[ main() ]\nmain [\n  char m(200), d(20);\n  int a(4), v(0), i;\n' +
    '  a(0) = 5; a(1) = -32768; a(2) = 30000; a(3) = 0; a(4) = -3;\n  sort(a, 5);\n' +
    '  for (i = 0; i < 5; ++i) printf("%d,", a(i));\n' +
    '  mapinit(m, 200); mapadd(m, "to", 1); mapadd(m, "be", 2); mapadd(m, "to", 3);\n' +
    '  format2(d, 20, "%-4s|%04x", "ab", 255); parseint(" -17 ", v);\n  srand(42);\n' +
    '  printf4("\\n%d %d %s %d", mapget(m, "to"), mapcount(m), d, random(30000));\n  printf(" %d", v(0))\n]\n');
  for (const build of builds) {
    await run(build);
    assert.match(await finished(), /^exit status 0/);
    assert.equal(await screen(), '-32768,-3,0,5,30000,\n4 2 ab  |00ff 7546 -17', build);
  }
});

describe('errors', () => {
  const broken = '[ main() ]\nmain [\n  int x;\n  x = y + 1\n]\n';
  for (const build of builds) {
    test(`a broken program in ${build}: the error display and the editor marker`, async () => {
      await setProgram(broken);
      await run(build);
      assert.match(await finished(), /error 26 at line 4, column 8/);
      const text = await screen();
      assert.match(text, /\/program\.mv:4:8: error 26: undeclared name\n {4} {2}x = y \+ 1\n {4} {6} \^/);
      assert.doesNotMatch(text, /Error 26/, 'the raw report shows as well');
      const marked = await page.$$eval('.cm-lintRange-error', (els) =>
        els.map((e) => [e.closest('.cm-line').textContent, e.textContent]));
      assert.deepEqual(marked, [['  x = y + 1', ' ']]);
      assert.equal(await page.locator('.cm-lint-marker-error').count(), 1);
      await page.click('.cm-content');
      await page.keyboard.press('End');
      await page.keyboard.type(' ');
      assert.equal(await page.locator('.cm-lintRange-error').count(), 0, 'an edit keeps the marker');
    });
  }
});

describe('the check as the program is typed', () => {
  // An argument count that a run meets only in the branch that is not
  // taken, and a name that nothing declares, in a line with a character
  // of two bytes before it.
  const program = '[ main() ]\ntwice int n; [ return n + n ]\nmain [\n' +
    '  if (0) printnum(twice(1, 2));\n  print("é"); nope = 1\n]\n';
  for (const build of builds) {
    test(`${build}: the errors and warnings marked before a run, in the command line's words`, async () => {
      await page.selectOption('#build', build);
      const checks = await page.evaluate(() => Number(document.body.dataset.checks || 0));
      await setProgram(program);
      await page.waitForFunction((n) => Number(document.body.dataset.checks || 0) > n, checks,
        { timeout: 10000, polling: 50 });
      const marks = await page.evaluate(() => window.playground.marks());
      assert.deepEqual(marks, [
        { line: 2, text: '[', severity: 'error',
          message: 'error 21: wrong number of arguments: twice takes 1, the call at 4:19 gives 2' },
        { line: 5, text: 'nope', severity: 'warning', message: 'warning: undeclared name nope: nothing ' +
          'declares it in the function, the program or the library' }]);
      // The marks go with the next edit, and come again after the pause.
      await page.keyboard.type(' ');
      assert.deepEqual(await page.evaluate(() => window.playground.marks()), []);
      await page.waitForFunction(() => window.playground.marks().length === 2, null, { timeout: 10000, polling: 50 });
      // A run's own error mark stands over the check's.
      await setProgram('[ main() ]\nmain [ x = 1 ]\n');
      await run(build);
      assert.match(await finished(), /error 26 at line 2, column 9/);
      await new Promise((r) => setTimeout(r, 800));
      assert.deepEqual((await page.evaluate(() => window.playground.marks())).map((m) => m.severity), ['error']);
    });
  }
});

test('text nested past the limit records error 16 instead of exhausting the stack', async () => {
  // Parentheses are the deepest shape; 2500 of them end the browser's
  // stack well before the host's limit of 3000 levels.
  await setProgram(`[ main() ]\nmain [\n  int x;\n  x = ${'('.repeat(2500)}1${')'.repeat(2500)}\n]\n`);
  for (const build of builds) {
    await run(build);
    assert.match(await finished(), /^exit status 1.*error 16 at line 4/);
    assert.match(await screen(), /\/program\.mv:4:\d+: error 16: too deep/);
  }
});

describe('Stop', () => {
  const endless = '[ main() ]\nmain [\n  int n;\n  for (;;) ++n\n]\n';
  // A read that Stop ends returns at once; the statement after it stops.
  const waiting = (read) => `[ main() ]\nmain [\n  char b(20);\n  ${read};\n  b(0) = 1\n]\n`;
  const flood = '[ main() ]\nmain [\n  int n;\n  for (;;) MC(65, 14)\n]\n';
  const cases = [['an endless loop', endless, 4], ['a line read', waiting('MC(b, 15)'), 5],
    ['a key read', waiting('MC(2)'), 5], ['a flood of output', flood, 4]];
  for (const build of builds) {
    for (const [what, text, line] of cases) {
      test(`Stop ends ${what} in ${build} with error 99`, async () => {
        await setProgram(text);
        await run(build);
        await page.waitForTimeout(300);
        assert.equal(await page.textContent('#status'), 'running');
        await page.click('#stop');
        assert.match(await finished(), new RegExp(`^exit status 1.*error 99 at line ${line}`));
        assert.match(await screen(), new RegExp(`/program\\.mv:${line}:\\d+: error 99`));
      });
    }
  }

  // ESC is found within a few hundred statements, and at the statement
  // after a tone, which reads the clock: both runs end well within the
  // bound, which leaves room for the run's own ending and a loaded
  // machine. A tone is 2 ticks, about 110 ms; without the look after it
  // the loop of tones would run on for about 28 s.
  const tones = '[ main() ]\nmain [\n  for (;;) MC(440, 2, 17)\n]\n';
  for (const [what, text, line, bound] of [['a loop', endless, 4, 300], ['a loop of tones', tones, 3, 500]]) {
    test(`ESC ends ${what} in the PC build at once`, async () => {
      await setProgram(text);
      await run('morvik');
      await page.waitForTimeout(300);
      await page.evaluate(() => {
        const t = window.escTimes = {};
        document.addEventListener('keydown', () => { t.key = performance.now(); }, { capture: true, once: true });
        new MutationObserver((_, o) => {
          t.done = performance.now();
          o.disconnect();
        }).observe(document.body, { attributeFilter: ['data-runs'] });
      });
      await page.keyboard.press('Escape');
      assert.match(await finished(), new RegExp(`error 99 at line ${line}`));
      const { key, done } = await page.evaluate(() => window.escTimes);
      assert.ok(done - key < bound, `${(done - key).toFixed(1)} ms from ESC to the end of the run`);
    });
  }

  test('Stop ends a run that never reaches its next statement', async () => {
    // A tone of half an hour: the speaker's tick wait starts no statement,
    // so the worker is ended instead, and the next run gets a new one.
    await setProgram('[ MC(440, 32000, 17) ]\n');
    await run('morvik');
    await page.waitForTimeout(300);
    await page.click('#stop');
    assert.match(await finished(), /^stopped/);
    assert.match(await screen(), /\[stopped\]/);
    await page.waitForTimeout(500);
    assert.match(await page.textContent('#status'), /^stopped/, 'the new worker took the status line');
    await example('hello', 'morvik');
    assert.match(await finished(), /^exit status 0/);
  });
});

test('a share link brings back the program and the build', async () => {
  const text = '/* shared */\n[ println("from a link") ]\n';
  await setProgram(text);
  await page.selectOption('#build', 'morvik');
  const link = await share();
  assert.ok(link.startsWith(url + '#'), link);
  const p = await open(link);
  assert.equal(await p.inputValue('#build'), 'morvik');
  assert.equal(await editorText(p), text.trimEnd());
  await run('morvik', p);
  assert.match(await finished(p), /^exit status 0/);
  assert.equal(await screen(p), 'from a link');
  await p.close();
});

test('a static host without the isolation headers: the page isolates itself and runs', async () => {
  const plain = await serve(site, 0, false);
  try {
    const p = await open(`http://127.0.0.1:${plain.address().port}/`);
    assert.equal(await p.evaluate(() => crossOriginIsolated), true);
    await p.selectOption('#example', 'hello');
    await run('morvikx', p);
    assert.match(await finished(p), /^exit status 0/);
    assert.equal(await screen(p), 'Hello, world.');
    await p.close();
  } finally {
    plain.close();
  }
});

describe('phone and desktop', () => {
  // At each size nothing is wider than the screen, the editor takes taps
  // and typing, and the terminal shows a run; the desktop's terminal has
  // the PC's 80 columns, the phone's and a small laptop's as many as fit
  // below the editor.
  for (const [width, height] of [[1280, 800], [1024, 768], [390, 844]]) {
    test(`${width}×${height}`, async () => {
      const p = await open(url, { width, height });
      const box = (sel) => p.$eval(sel, (e) => e.getBoundingClientRect().toJSON());
      const ed = await box('#editor'), term = await box('.xterm-screen');
      assert.ok(await p.evaluate(() => document.documentElement.scrollWidth) <= width, 'the page scrolls sideways');
      assert.ok(term.right <= width && ed.right <= width, `out of the screen: ${JSON.stringify({ ed, term })}`);
      assert.ok(ed.width >= Math.min(400, width - 40) && ed.height >= 200, `editor ${ed.width}×${ed.height}`);
      const [cols, rows] = await p.evaluate(() => window.playground.size());
      if (width >= 1200) {
        assert.equal(cols, 80);
        assert.ok(ed.right <= term.left, 'the editor is not beside the terminal');
      } else {
        assert.ok(cols >= 30 && term.width >= width - 60, `${cols} columns, ${term.width} px`);
        assert.ok(ed.bottom <= term.top, 'the editor is not above the terminal');
      }
      assert.ok(rows >= 10, `${rows} rows`);
      await p.tap('.cm-content');
      await p.keyboard.press('Control+A');
      await p.keyboard.insertText('[ main() ]\nmain [ char b(40); readline(b, 40); print("got "); println(b) ]\n');
      await run('morvikx', p);
      await p.tap('.xterm-screen');
      await p.keyboard.type('tapped\r');
      assert.match(await finished(p), /^exit status 0/);
      assert.equal(await screen(p), 'tapped\ngot tapped');

      // A finger drawn down the terminal shows earlier lines, drawn up
      // the later ones again.
      await setProgram('[ main() ]\nmain [ int i; for (i = 1; i <= 90; ++i) [ printnum(i); newline ] ]\n', p);
      await run('morvikx', p);
      assert.match(await finished(p), /^exit status 0/);
      const top = () => p.$eval('.xterm-rows', (e) => Number(e.firstElementChild.textContent));
      const end = await top();
      const cdp = await p.context().newCDPSession(p);
      const rowPx = term.height / (await p.evaluate(() => window.playground.size()[1]));
      // Down from near the top, or up from near the bottom, in the terminal.
      const swipe = async (rows) => {
        const x = term.left + term.width / 2, y = rows > 0 ? term.top + 4 : term.bottom - 4;
        const dy = rows * rowPx;
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
        for (let i = 1; i <= 10; ++i) {
          await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y: y + (dy * i) / 10 }] });
        }
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      };
      for (const [rows, want] of [[5.5, end - 5], [-5.5, end]]) {
        await swipe(rows);
        try {
          await p.waitForFunction((n) => Number(document.querySelector('.xterm-rows').firstElementChild.textContent) === n,
            want, { timeout: 2000, polling: 50 });
        } catch {
          assert.fail(`after a swipe of ${rows} rows the top line is ${await top()}, not ${want}`);
        }
      }
      await p.close();
    });
  }
});

describe('work kept in the tab', () => {
  test('a reload keeps the program, its build and its words', async () => {
    const p = await open();
    await setProgram('/* mine */\n[ println("kept") ]\n', p);
    await p.selectOption('#build', 'morvik');
    await p.fill('#words', 'one "two three"');
    await p.reload();
    await ready(p);
    assert.equal(await editorText(p), '/* mine */\n[ println("kept") ]');
    assert.equal(await p.inputValue('#build'), 'morvik');
    assert.equal(await p.inputValue('#words'), 'one "two three"');
    await p.close();
  });

  test('a link wins once: a reload of it keeps the edits made since', async () => {
    await setProgram('[ println("shared") ]\n');
    const p = await open(await share());
    assert.equal(await editorText(p), '[ println("shared") ]');
    await setProgram('[ println("edited") ]\n', p);
    await p.reload();
    await ready(p);
    assert.equal(await editorText(p), '[ println("edited") ]');
    await p.close();
  });

  test('a link loaded over a program of your own: Undo brings it back', async () => {
    const p = await open();
    await setProgram('[ println("my own") ]\n', p);
    // Another path to the page: a load of its own, not a change of the fragment.
    const z = deflateRawSync(Buffer.from('[ println("linked") ]\n')).toString('base64url');
    await p.goto(`${url}index.html#build=morvikx&z=${z}`);
    await ready(p);
    assert.equal(await editorText(p), '[ println("linked") ]');
    assert.match(await p.textContent('#status'), /^ready; the link's program replaced yours: Undo/);
    await p.click('#undo');
    assert.equal(await editorText(p), '[ println("my own") ]');
    await p.reload();
    await ready(p);
    assert.equal(await editorText(p), '[ println("my own") ]', 'the link won twice');
    await p.close();
  });

  test('an example over edits of your own: Undo or Ctrl-Z brings them back', async () => {
    const p = await open();
    await p.selectOption('#example', 'fib');
    assert.equal(await p.isVisible('#undo'), false, 'an example over an example offers Undo');
    const undos = [['Undo', () => p.click('#undo')],
      ['Ctrl-Z', async () => { await p.click('.cm-content'); await p.keyboard.press('Control+Z'); }]];
    for (const [how, undo] of undos) {
      await setProgram(`[ println("my own ${how}") ]\n`, p);
      await p.selectOption('#example', 'hello');
      assert.match(await editorText(p), /Hello, world/);
      assert.match(await p.textContent('#status'), /replaced your program.*Undo/);
      await undo();
      assert.equal(await editorText(p), `[ println("my own ${how}") ]`, how);
    }
    // What Undo brought back is kept as any edit is.
    await p.reload();
    await ready(p);
    assert.equal(await editorText(p), '[ println("my own Ctrl-Z") ]');
    await p.close();
  });
});

describe('the end of the input', () => {
  // Ctrl-D at the start of a line ends the input; elsewhere it hands over
  // the line typed so far. Past the end the Linux build's key read and
  // both builds' line reads give -1, and the PC build's key read gives
  // Ctrl-Z (26) each time. `keys` are typed, Ctrl-D as ^D; "button"
  // presses End input instead.
  const lnx = '[ main() ]\nmain [\n  int c, n; char b(20);\n  while ((c = MC(2)) >= 0) ++n;\n' +
    '  printnum(n); putch(32); printnum(readline(b, 20))\n]\n';
  const pc = '[ main() ]\nmain [\n  int c, n; char b(20);\n  while ((c = MC(2)) != 26) ++n;\n' +
    '  printnum(n); putch(32); printnum(MC(2)); putch(32); printnum(readline(b, 20))\n]\n';
  const cases = [
    ['morvikx', lnx, ['ab\r', 'c', '^D', '^D'], 'ab\nc4 -1'],
    ['morvik', pc, ['xy', '^D'], 'xy2 26 -1'],
    ['morvik', pc, ['z', 'button'], 'z1 26 -1'],
    // End input within a line hands the line over and ends the input.
    ['morvikx', lnx, ['ab\r', 'c', 'button'], 'ab\nc4 -1'],
  ];
  for (const [build, text, keys, shown] of cases) {
    test(`${build}: ${keys.join(' ')}`, async () => {
      await setProgram(text);
      await run(build);
      await page.waitForTimeout(200);
      for (const k of keys) {
        if (k === '^D') await page.keyboard.press('Control+D');
        else if (k === 'button') await page.click('#eof');
        else await page.keyboard.type(k);
      }
      assert.match(await finished(), /^exit status 0/);
      assert.equal(await screen(), shown);
    });
  }
});

test('output: Ctrl-C copies a selection, Copy copies all, Clear empties, 10 000 lines kept', async () => {
  await setProgram('[ main() ]\nmain [ int i; for (i = 0; i < 12000; ++i) [ printnum(i); newline ] ]\n');
  await run('morvikx');
  assert.match(await finished(), /^exit status 0/);
  const lines = (await screen()).split('\n');
  assert.ok(lines.length >= 10000, `${lines.length} lines kept`);
  assert.equal(lines.at(-1), '11999');
  assert.equal(Number(lines[0]) + lines.length, 12000);

  await setProgram('[ main() ]\nmain [ char b(20); println("Hello, world."); readline(b, 20) ]\n');
  await run('morvikx');
  await waitFor(/Hello, world\./);
  const s = await page.$eval('.xterm-screen', (e) => e.getBoundingClientRect().toJSON());
  const [cols, rows] = await page.evaluate(() => window.playground.size());
  await page.mouse.dblclick(s.left + (s.width / cols) * 2.5, s.top + (s.height / rows) / 2);
  const clip = () => page.evaluate(() => navigator.clipboard.readText());
  await page.keyboard.press('Control+C');
  assert.equal(await clip(), 'Hello');
  await page.evaluate(() => navigator.clipboard.writeText(''));
  await page.keyboard.press('Control+Shift+C');
  assert.equal(await clip(), 'Hello');
  assert.equal(await page.getAttribute('body', 'data-state'), 'running', 'a copy stopped the run');
  await page.click('#copy');
  assert.equal(await clip(), 'Hello, world.\n');
  // Without a selection Ctrl-C is Stop.
  await page.click('.xterm-screen');
  await page.keyboard.press('Control+C');
  assert.match(await finished(), /error 99/);
  await page.click('#clear');
  assert.equal(await screen(), '');
});

describe('error places', () => {
  // The column counts what the build's console shows: a UTF-8 character
  // is one in the Linux build, each of its bytes one in the PC build. The
  // marker and the caret stand after the undeclared x; an error inside a
  // library function is marked at the program's call that led there.
  const before = (p) => p.$eval('.cm-lintRange-error', (e) => {
    const r = document.createRange();
    r.setStart(e.closest('.cm-line'), 0);
    r.setEndBefore(e);
    return r.toString();
  });
  // The mark's message is the display's, without the end of its line.
  const messages = (p) => p.evaluate(() => window.playground.marks().map((m) => m.message));
  for (const [build, column, call] of [['morvikx', 17, 17], ['morvik', 19, 18]]) {
    test(`after non-ASCII text in ${build}`, async () => {
      await setProgram('[ main() ]\nmain [\n  print("éé"); x = 1\n]\n');
      await run(build);
      assert.match(await finished(), new RegExp(`error 26 at line 3, column ${column}$`));
      assert.equal(await before(page), '  print("éé"); x');
      assert.deepEqual(await messages(page), ['error 26: undeclared name']);
      const text = (await screen()).split('\n');
      const shown = text.findIndex((l) => l.includes('x = 1'));
      assert.equal(text[shown + 1].indexOf('^'), text[shown].indexOf('x = 1') + 1, text.join('\n'));
    });

    test(`inside a library function in ${build}`, async () => {
      await setProgram('[ main() ]\nmain [\n  println("é"); itoa(5, 0 - 5)\n]\n');
      await run(build);
      assert.match(await finished(), new RegExp(`error 6 at line 3, column ${call}$`));
      assert.match(await screen(), /program\.mv:3:\d+: error 6: index out of range, in the library function called/);
      assert.equal(await before(page), '  println("é"); ');
      assert.deepEqual(await messages(page), ['error 6: index out of range, in the library function called here']);
    });
  }
});

describe('share links', () => {
  // A program of 94 KB (more than the shell's text can take, so it is not
  // run) comes in through a link made here and goes out through Share.
  test('a program is compressed in its link; old links still open', async () => {
    const lines = Array.from({ length: 6000 }, (_, i) => `  x(${i % 97}) = ${(i * 7919) % 10007};`);
    const text = `[ main() ]\nmain [\n  int x(97);\n${lines.join('\n')}\n  println("big")\n]\n`;
    assert.ok(text.length > 90000);
    const z = deflateRawSync(Buffer.from(text)).toString('base64url');
    const p = await open(`${url}#build=morvikx&z=${z}`);
    assert.equal(await p.evaluate(() => window.playground.program()), text);
    const link = await share(p);
    assert.ok(link.length < text.length / 2, `${link.length} characters for ${text.length}`);
    const back = new URLSearchParams(new URL(link).hash.slice(1)).get('z');
    assert.equal(inflateRawSync(Buffer.from(back, 'base64url')).toString(), text);
    await p.close();

    // A link that unpacks to 64 MB is refused; the editor keeps its text.
    const bomb = deflateRawSync(Buffer.alloc(64 << 20, 32)).toString('base64url');
    const b = await open(`${url}#build=morvikx&z=${bomb}`);
    assert.match(await b.textContent('#status'), /cannot be read/);
    assert.match(await editorText(b), /Hello, world/);
    await b.close();

    const old = Buffer.from('[ println("ancien régime") ]\n').toString('base64url');
    const q = await open(`${url}#build=morvik&program=${old}`);
    assert.equal(await editorText(q), '[ println("ancien régime") ]');
    assert.equal(await q.inputValue('#build'), 'morvik');
    await q.close();
  });

  test('a program longer than a link carries makes no link', async () => {
    // Text that hardly compresses, MAX bytes and one more.
    const MAX = 1 << 20;
    let seed = 1;
    const text = Array.from({ length: MAX }, (_, i) => {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      return i % 80 === 79 ? '\n' : String.fromCharCode(33 + (seed >>> 16) % 94);
    }).join('');
    const p = await open();
    const paste = async (t) => {
      await p.evaluate((t) => navigator.clipboard.writeText(t), t);
      await p.click('.cm-content');
      await p.keyboard.press('Control+A');
      await p.keyboard.press('Control+V');
      await p.waitForFunction((n) => window.playground.program().length === n, t.length, { polling: 100 });
    };
    await paste(text);
    const link = await share(p);
    assert.ok(link.length > MAX, `${link.length} characters`);
    const q = await open(link);
    assert.equal(await q.evaluate(() => window.playground.program()), text);
    await q.close();

    await paste(text + 'x');
    await p.click('#share');
    await p.waitForFunction(() => /^no link/.test(document.getElementById('status').textContent), null,
      { polling: 50 });
    assert.equal(await p.inputValue('#link'), link);
    assert.equal(await p.evaluate(() => location.href), link);
    await p.close();
  });

  test('a second link in the same tab brings its program', async () => {
    const p = await open();
    for (const [text, build] of [['[ println("first") ]\n', 'morvik'], ['[ println("second") ]\n', 'morvikx']]) {
      await setProgram(text);
      await page.selectOption('#build', build);
      const hash = new URL(await share()).hash;
      await p.evaluate((h) => { location.hash = h; }, hash);
      await p.waitForFunction((t) => window.playground.program() === t, text, { timeout: 5000, polling: 50 });
      assert.equal(await p.inputValue('#build'), build);
    }
    await p.close();
  });
});

describe('without shared memory', () => {
  // A link opened where the browser gives no shared memory: the program
  // shows, the status line says why Run is off, and Share gives the same
  // program back, never an empty link.
  const text = '[ println("kept") ]\n';
  const hash = `#build=morvik&z=${deflateRawSync(Buffer.from(text)).toString('base64url')}`;
  // `why` is the reason the status line gives.
  async function check(p, why) {
    await p.waitForFunction(() => /Run is off/.test(document.getElementById('status').textContent), null,
      { timeout: 10000, polling: 100 });
    assert.match(await p.textContent('#status'), why);
    assert.equal(await editorText(p), text.trimEnd());
    assert.equal(await p.inputValue('#build'), 'morvik');
    assert.equal(await p.isDisabled('#run'), true);
    const z = new URLSearchParams(new URL(await share(p)).hash.slice(1)).get('z');
    assert.equal(inflateRawSync(Buffer.from(z, 'base64url')).toString(), text);
  }

  test('a service worker that never settles: the set-up times out', async () => {
    const plain = await serve(site, 0, false);
    const p = await browser.context.newPage();
    try {
      await p.addInitScript(() => { navigator.serviceWorker.register = () => new Promise(() => {}); });
      await p.goto(`http://127.0.0.1:${plain.address().port}/${hash}`);
      assert.equal(await p.textContent('#status'), 'setting up');
      await check(p, /gives this server no shared memory/);
    } finally {
      await p.close();
      plain.close();
    }
  });

  test('an address that is neither https nor this machine', async () => {
    // A name of its own for 127.0.0.1, which the browser takes for
    // another machine reached over plain HTTP: no service worker there.
    const plain = await serve(site, 0, false);
    const far = await launch({}, ['--host-resolver-rules=MAP playground.test 127.0.0.1']);
    try {
      const p = await far.context.newPage();
      await p.goto(`http://playground.test:${plain.address().port}/${hash}`);
      await check(p, /gives an address that is neither https nor this machine no shared memory/);
    } finally {
      await far.close();
      plain.close();
    }
  });

  test('a page opened from a file', async () => {
    const p = await browser.context.newPage();
    await p.goto(`file://${site}/index.html${hash}`);
    await check(p, /gives a file opened from disk no shared memory/);
    await p.close();
  });
});

describe('what the best playgrounds have', () => {
  // The PC build splits its command line at blanks, as on the host,
  // where a DOS command line has no quotes.
  for (const [build, want] of [['morvikx', '<one>\n<two three>\n<four>'], ['morvik', '<one>\n<two>\n<three>\n<four>']]) {
    test(`the Words field gives the program its command words in ${build}`, async () => {
      await setProgram('[ main() ]\nmain [\n  char w(40); int i;\n  i = 1;\n' +
        '  while (MC(i, w, 40, 1010) >= 0) [ print("<"); print(w); println(">"); ++i ]\n]\n');
      await page.fill('#words', 'one "two three"  four');
      await run(build);
      assert.match(await finished(), /^exit status 0/);
      assert.equal(await screen(), want);
      await page.fill('#words', '');
    });
  }

  test('dark colours where the system prefers them', async () => {
    // The page, the editor and its text: background darker than the
    // text in the dark scheme, lighter in the light one (an element with
    // no background of its own shows the page's).
    const p = await open();
    for (const scheme of ['dark', 'light']) {
      await p.emulateMedia({ colorScheme: scheme });
      try {
        await p.waitForFunction((dark) => {
          const lum = (c) => c.match(/\d+/g).slice(0, 3).reduce((a, b) => a + Number(b), 0);
          const page = getComputedStyle(document.body).backgroundColor;
          return ['body', '.cm-editor', '.cm-content', '.cm-gutters'].every((s) => {
            const st = getComputedStyle(document.querySelector(s));
            const bg = st.backgroundColor === 'rgba(0, 0, 0, 0)' ? page : st.backgroundColor;
            return (lum(bg) < lum(st.color)) === dark;
          });
        }, scheme === 'dark', { timeout: 3000, polling: 50 });
      } catch {
        assert.fail(`the ${scheme} scheme does not show: ${await p.evaluate(() => ['body', '.cm-editor', '.cm-gutters']
          .map((s) => `${s} ${getComputedStyle(document.querySelector(s)).backgroundColor}`).join(', '))}`);
      }
    }
    await p.close();
  });

  test('the language guide is a page of the site, its sections linked', async () => {
    const [guide] = await Promise.all([page.waitForEvent('popup'), page.click('#guide')]);
    await guide.waitForLoadState();
    assert.match(await guide.title(), /language guide/);
    assert.ok(await guide.$('h2#machine-calls'), 'no section Machine calls');
    assert.ok(await guide.$('a[href="#machine-calls"]'), 'no link to it');
    await guide.close();
  });

  test('the page says ready only once both modules are compiled', async () => {
    const p = await browser.context.newPage();
    let release;
    const held = new Promise((r) => { release = r; });
    await p.context().route('**/morvik.wasm', async (route) => { await held; await route.continue(); });
    try {
      await p.goto(url);
      await p.waitForFunction(() => document.getElementById('status').textContent !== '', null, { polling: 50 });
      await p.waitForTimeout(500);
      assert.equal(await p.textContent('#status'), 'loading the interpreters');
      assert.equal(await p.isDisabled('#run'), true);
      release();
      await ready(p);
      assert.equal(await p.textContent('#status'), 'ready');
      assert.equal(await p.isDisabled('#run'), false);
    } finally {
      release();
      await p.context().unroute('**/morvik.wasm');
      await p.close();
    }
  });

  test('a module that cannot be had: the page says so and Run stays off', async () => {
    for (const [name, answer] of [['morvikx.wasm', { status: 404, body: 'gone' }],
      ['morvik.wasm', { status: 200, contentType: 'application/wasm', body: 'not a module' }]]) {
      const p = await browser.context.newPage();
      await browser.context.route(`**/${name}`, (route) => route.fulfill(answer));
      try {
        await p.goto(url);
        await p.waitForFunction(() => /could not be loaded/.test(document.getElementById('status').textContent),
          null, { timeout: 10000, polling: 50 });
        assert.match(await p.textContent('#status'), new RegExp(answer.status === 404 ? `${name}: 404` : 'CompileError'));
        assert.equal(await p.isDisabled('#run'), true);
        assert.equal(await p.isDisabled('#debug'), true);
        assert.equal(await p.getAttribute('body', 'data-ready'), null);
      } finally {
        await browser.context.unroute(`**/${name}`);
        await p.close();
      }
    }
  });
});

describe('accessibility', () => {
  const axe = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
  // Every kind of word the editor colours, a file it writes, and an error
  // at its end: the page after its run shows the word colours, the error
  // mark, the file list and the status line together.
  const program = '/* every kind of word */\n[ main() ]\nmain [\n  int f; char s(9);\n' +
    '  f = fopen("axe.txt", \'w\');\n  if (f >= 0) MC(1, s, 9, 1010); else return 0;\n  fclose(f);\n' +
    '  s(0) = \'a\' + 1;\n  y = 2\n]\n';
  const serious = (p) => p.evaluate(async () => (await window.axe.run(document)).violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
  for (const [width, height] of [[1280, 800], [390, 844]]) {
    for (const scheme of ['light', 'dark']) {
      test(`no serious or critical finding of axe-core at ${width}×${height}, ${scheme}`, async () => {
        const p = await browser.context.newPage();
        p.on('pageerror', (e) => { throw e; });
        await p.setViewportSize({ width, height });
        await p.emulateMedia({ colorScheme: scheme });
        await p.goto(url);
        await ready(p);
        await p.addScriptTag({ content: axe });
        assert.deepEqual(await serious(p), [], 'at the start');
        await setProgram(program, p);
        await run('morvikx', p);
        assert.match(await finished(p), /error \d+ at line 9/);
        await p.waitForSelector('#file-list li[data-name="axe.txt"]');
        assert.deepEqual(await serious(p), [], 'after a run');
        // Stopped under the debugger at a breakpoint of the gutter.
        await p.evaluate(() => {
          const line = document.querySelectorAll('.cm-line')[4].getBoundingClientRect();
          const gutter = document.querySelector('.cm-breakpoint-gutter').getBoundingClientRect();
          window.scrollTo(0, 0);
          return [gutter.left + gutter.width / 2, line.top + line.height / 2];
        }).then(([x, y]) => p.mouse.click(x, y));
        assert.deepEqual(await p.evaluate(() => window.playground.breakpoints()), [5]);
        started.set(p, await runs(p));
        await p.click('#debug');
        await p.waitForSelector('body[data-debug="stopped"]', { state: 'attached' });
        await p.waitForSelector('.cm-debug-current');
        assert.deepEqual(await serious(p), [], 'at a stop of the debugger');
        await p.click('#stop');
        await finished(p);
        await p.close();
      });
    }
  }

  test('no serious or critical finding of axe-core in the language guide', async () => {
    const p = await browser.context.newPage();
    for (const [width, height] of [[1280, 800], [390, 844]]) {
      for (const scheme of ['light', 'dark']) {
        await p.setViewportSize({ width, height });
        await p.emulateMedia({ colorScheme: scheme });
        await p.goto(`${url}guide.html`);
        await p.addScriptTag({ content: axe });
        assert.deepEqual(await serious(p), [], `${width}×${height}, ${scheme}`);
      }
    }
    await p.close();
  });

  test('the keyboard alone goes from the first control to the last, past the terminal', async () => {
    const p = await open();
    // A file in the list: its buttons are the page's last controls.
    await p.setInputFiles('#upload', { name: 'kb.txt', mimeType: 'text/plain', buffer: Buffer.from('k') });
    await p.waitForSelector('#file-list li[data-name="kb.txt"]');
    await p.evaluate(() => document.activeElement.blur());
    const where = () => p.evaluate(() => {
      const e = document.activeElement;
      return e.id || (e.closest('.cm-editor') ? 'editor' : e.closest('.xterm') ? 'terminal'
        : e.getAttribute('aria-label') || e.tagName);
    });
    const seen = [];
    for (let i = 0; i < 40 && !seen.includes('Delete kb.txt'); ++i) {
      await p.keyboard.press('Tab');
      seen.push(await where());
    }
    const order = ['example', 'build', 'run', 'debug', 'share', 'link', 'guide', 'editor', 'words', 'terminal',
      'copy', 'clear', 'eof', 'upload', 'Download kb.txt', 'Delete kb.txt'];
    assert.deepEqual(seen.filter((w) => order.includes(w)), order, `Tab went ${seen.join(' ')}`);
    // While a run reads the terminal, Tab is its key and Shift-Tab leaves.
    await setProgram('[ main() ]\nmain [ char b(9); readline(b, 9); println(b) ]\n', p);
    await run('morvikx', p);
    await p.click('.xterm-screen');
    await p.keyboard.press('Tab');
    assert.equal(await where(), 'terminal');
    await p.keyboard.press('Shift+Tab');
    assert.notEqual(await where(), 'terminal');
    await p.click('#stop');
    await finished(p);
    await p.close();
  });
});
