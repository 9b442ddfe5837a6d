// The playground page: the editor, the choice of example and build, Run,
// Debug, Stop and Share, and the terminal that the running program reads
// and writes through the worker. The pieces live in modules of their own:
// editor.js, terminal.js, runner.js (the worker), link.js (share links),
// keep.js (what a tab keeps across reloads), files.js (the tab's files),
// debugger.js (breakpoints, the stop's line and the debugger's session),
// check.js (the check of the program as it is typed).
import { createEditor } from './editor.js';
import { createTerminal } from './terminal.js';
import { createRunner } from './runner.js';
import { createChecker } from './check.js';
import { MAX_PROGRAM, makeLink, readLink } from './link.js';
import { loadTab, saveTab } from './keep.js';
import { filesPanel } from './files.js';
import { DebugSession, breakpointLines, showLine, toggleBreakpoint } from './debugger.js';

// The examples, by name, put in by the build.
const EXAMPLES = __EXAMPLES__;
// Characters of console output kept for finding the error display.
const TRANSCRIPT_KEEP = 16384;
// How long the page waits for the service worker that isolates it.
const ISOLATE_TIMEOUT_MS = 5000;
// Edits are kept this long after the last one, and when the page goes.
const KEEP_DELAY_MS = 300;
// Ctrl-D: at the start of a line, the end of the console's input.
const END_OF_INPUT = 4;

const $ = (id) => document.getElementById(id);
const exampleSel = $('example');
const buildSel = $('build');
const wordsIn = $('words');
const runBtn = $('run');
const stopBtn = $('stop');
const shareBtn = $('share');
const undoBtn = $('undo');
const statusEl = $('status');
const debugBtn = $('debug');
const stepBtns = ['step', 'next', 'continue', 'finish-call'].map($);
const inspectForm = $('inspect');
const variablesEl = $('variables');
const callsEl = $('calls');

let runBuild = '';       // the build of the run in progress
let transcript = '';     // the end of the run's console output, for the error line
let loaded = '';         // the text as an example or a link brought it
let takenLink = '';      // the share link whose program the tab took last
let keepTimer = null;
let canRun = false;      // the modules are compiled and the page isolated
let startNote = '';      // what the start has to say beside "ready"
let session = null;      // the debugger's session of a run under Debug
const decoder = new TextDecoder();

function setStatus(text) { statusEl.textContent = text; }

const editor = createEditor($('editor'), {
  onRun: () => run(),
  onChange: () => {
    undoBtn.hidden = true;
    keepSoon();
    checkSoon();
  },
});

// The check's marks: the findings of the newest check, unless a run
// started since it was asked for (the run's own error mark then stands).
let checkAsked = 0;
const checker = createChecker({
  onFindings(found, build, id) {
    if (id !== checkAsked || runner.running()) return;
    editor.markFindings(found, build);
    document.body.dataset.checks = String(Number(document.body.dataset.checks || 0) + 1);
  },
});
function checkSoon() { checkAsked = checker.soon(editor.text(), buildSel.value); }

const runner = createRunner({
  onOutput(bytes) {
    if (session) session.feed(bytes); else terminal.term.write(bytes);
    // Only the end of the output can hold the error display.
    transcript = (transcript + decoder.decode(bytes, { stream: true })).slice(-TRANSCRIPT_KEEP);
  },
  onDone: finish,
  // The first worker's modules are the page's start; a worker started
  // again after Stop leaves the status line to the run that ended.
  onReady(failure) {
    if (failure) {
      setStatus(`the interpreters could not be loaded: ${failure}`);
      return;
    }
    if (canRun) return;
    canRun = true;
    runBtn.disabled = false;
    debugBtn.disabled = false;
    document.body.dataset.ready = '1';
    setStatus(startNote ? `ready; ${startNote}` : 'ready');
  },
  onFiles: (left) => files.afterRun(left),
});
const files = filesPanel($('files'));

const terminal = createTerminal($('terminal'), {
  onKeys,
  onStatus: setStatus,
  running: () => runner.running(),
});
// The browser tests read the console and its size through these.
window.playground = { screen: terminal.lines, settled: terminal.settled,
  size: () => [terminal.term.cols, terminal.term.rows], program: () => editor.text(),
  breakpoints: () => breakpointLines(editor.view.state), marks: () => editor.marks() };

// ---- what the tab keeps ----

function keepNow() {
  clearTimeout(keepTimer);
  keepTimer = null;
  saveTab({ text: editor.text(), build: buildSel.value, example: exampleSel.value,
    words: wordsIn.value, link: takenLink });
}

function keepSoon() {
  clearTimeout(keepTimer);
  keepTimer = setTimeout(keepNow, KEEP_DELAY_MS);
}

window.addEventListener('pagehide', () => { if (keepTimer !== null) keepNow(); });

// ---- runs ----

// The last error display the run wrote: code, line, column, meaning.
// A program run as a file leads it with FILE:LINE:COLUMN: error N:, as
// editors read it; the shell's prompt words it "error N at line L,
// column C:". The PC build ends its lines with CR LF: the meaning stops
// before either.
function lastError(text) {
  const re = /^[^\n:]*:(\d+):(\d+): error (\d+): ([^\r\n]*)|error (\d+) at line (\d+), column (\d+): ([^\r\n]*)/gm;
  let m, last = null;
  while ((m = re.exec(text)) !== null) {
    last = m[1] ? { line: +m[1], column: +m[2], code: +m[3], message: m[4] }
      : { code: +m[5], line: +m[6], column: +m[7], message: m[8] };
  }
  return last;
}

function finish({ status, ms, stopped }) {
  files.ended();
  session = null;
  atStop(false);
  showLine(editor.view, 0);
  runBtn.disabled = !canRun;
  debugBtn.disabled = !canRun;
  stopBtn.disabled = true;
  terminal.term.options.cursorBlink = false;
  if (stopped) terminal.term.write('\r\n[stopped]\r\n');
  const text = stopped ? 'stopped' : `exit status ${status}, ${ms.toFixed(1)} ms`;
  const e = status !== 0 ? lastError(transcript) : null;
  if (e) editor.mark(e, runBuild);
  setStatus(e ? `${text}; error ${e.code} at line ${e.line}, column ${e.column}` : text);
  document.body.dataset.state = 'done';
  document.body.dataset.runs = String(Number(document.body.dataset.runs || 0) + 1);
}

// The command words: blank-separated, a word in double quotes may hold
// blanks.
function words() {
  return [...wordsIn.value.matchAll(/"([^"]*)"|(\S+)/g)].map((m) => m[1] ?? m[2]);
}

// Runs the program in the editor; under Debug, with the interpreter's
// debugger, stopping at the gutter's breakpoints (or, without any, before
// the first statement).
function run(debug = false) {
  if (!canRun || runner.running()) return;
  runBuild = buildSel.value;
  session = debug ? newSession() : null;
  document.body.dataset.session = debug ? '1' : '';
  variablesEl.textContent = '';
  callsEl.textContent = '';
  transcript = '';
  terminal.term.reset();
  terminal.term.options.convertEol = runBuild === 'morvikx';
  terminal.term.options.cursorBlink = true;
  editor.clearMarks();
  checker.cancel();
  checkAsked = 0;
  runner.run({ build: runBuild, text: editor.text(), words: words(), files: files.forRun(),
    args: debug ? ['-d', '/program.mv', ...words()] : undefined });
  runBtn.disabled = true;
  debugBtn.disabled = true;
  stopBtn.disabled = false;
  terminal.term.focus();
  setStatus(debug ? 'debugging' : 'running');
  document.body.dataset.state = 'running';
}

// ---- Debug ----

function atStop(on) {
  for (const b of stepBtns) b.disabled = !on;
  inspectForm.elements.expr.disabled = !on;
  document.body.dataset.debug = on ? 'stopped' : '';
}

function newSession() {
  return new DebugSession({
    send: (text) => runner.keys(new TextEncoder().encode(text)),
    write: (bytes) => terminal.term.write(bytes),
    breakpoints: () => breakpointLines(editor.view.state),
    moved(n, to) {
      const doc = editor.view.state.doc;
      if (n <= doc.lines) toggleBreakpoint(editor.view, doc.line(n).from);
      if (to >= 1 && to <= doc.lines && !breakpointLines(editor.view.state).includes(to)) {
        toggleBreakpoint(editor.view, doc.line(to).from);
      }
    },
    stopped({ line, variables, calls }) {
      showLine(editor.view, line);
      variablesEl.textContent = variables;
      callsEl.textContent = calls;
      setStatus(`stopped at line ${line}`);
      atStop(true);
    },
  });
}

// A debugger command from a button: the run goes on.
function go(command) {
  if (!session?.atStop) return;
  atStop(false);
  showLine(editor.view, 0);
  setStatus('debugging');
  session.command(command);
}

function stop() {
  if (!runner.running()) return;
  runner.stop();
  setStatus('stopping');
}

// Keys typed into the terminal go to the run. A key that sends a
// sequence (arrows, function keys) is not a key the console knows;
// Ctrl-C is Stop, as it stops a nested run on the host; the PC's
// Backspace key is 8.
function onKeys(data) {
  if (!runner.running()) return;
  if (data.length > 1 && data[0] === '\x1b') return;
  if (data === '\x03') {
    stop();
    return;
  }
  if (runBuild === 'morvik') data = data.replace(/\x7f/g, '\b');
  runner.keys(new TextEncoder().encode(data));
}

// ---- share links ----

// A program longer than a link may carry makes no link: the page would
// refuse to open it. The address bar and the link field keep what they
// had.
async function share() {
  const bytes = new TextEncoder().encode(editor.text()).length;
  if (bytes > MAX_PROGRAM) {
    setStatus(`no link: the program has ${bytes} bytes, and a link carries at most ${MAX_PROGRAM}`);
    return;
  }
  const hash = await makeLink(buildSel.value, editor.text());
  const url = `${location.origin}${location.pathname}${hash}`;
  takenLink = hash;
  history.replaceState(null, '', url);
  keepNow();
  $('link').value = url;
  navigator.clipboard?.writeText(url).catch(() => {});
  setStatus(`link to this program in the address bar (${url.length} characters)`);
  document.body.dataset.shares = String(Number(document.body.dataset.shares || 0) + 1);
}

// Takes the program of the link in the address bar, when it carries one;
// false when it carries none or cannot be read (the editor keeps its
// text then).
async function takeLink(undoable = true) {
  let got;
  try {
    got = await readLink(location.hash);
  } catch {
    startNote = 'the program in this link cannot be read; the editor keeps its text';
    setStatus(startNote);
    return false;
  }
  if (!got) return false;
  if (got.build) buildSel.value = got.build;
  const edited = undoable && isEdited();
  editor.setText(got.text, undoable);
  loaded = got.text;
  exampleSel.value = '';
  takenLink = location.hash;
  keepNow();
  if (edited) offerUndo('the link\'s program replaced yours');
  else if (undoable) setStatus('the program of the link is in the editor');
  return true;
}

// A second link opened in the same tab (the fragment changed) brings its
// program as the first did.
window.addEventListener('hashchange', () => {
  if (location.hash !== takenLink) takeLink();
});

// ---- examples ----

// True when the program is the user's own: not empty and not as an
// example or a link brought it.
function isEdited() {
  return editor.text() !== loaded && editor.text().trim() !== '';
}

function offerUndo(what) {
  undoBtn.hidden = false;
  setStatus(`${what}: Undo (or Ctrl-Z in the editor) brings it back`);
  // At the start the status line says it again beside "ready".
  if (!canRun) startNote = statusEl.textContent;
}

for (const name of Object.keys(EXAMPLES)) {
  const o = document.createElement('option');
  o.value = name;
  o.textContent = name;
  exampleSel.append(o);
}

// An example replaces the program as one edit: when the program had
// edits of its own, Undo (or Ctrl-Z in the editor) brings them back.
exampleSel.onchange = () => {
  const name = exampleSel.value;
  if (!name) return;
  const edited = isEdited();
  editor.setText(EXAMPLES[name]);
  loaded = EXAMPLES[name];
  keepNow();
  if (edited) offerUndo(`example ${name} replaced your program`);
};

undoBtn.onclick = () => {
  editor.undo();
  exampleSel.value = '';
  undoBtn.hidden = true;
  keepNow();
  editor.view.focus();
  setStatus('your program is back');
};

buildSel.onchange = () => {
  keepNow();
  checkSoon();
};
wordsIn.oninput = keepSoon;
runBtn.onclick = () => run();
debugBtn.onclick = () => run(true);
$('step').onclick = () => go('s');
$('next').onclick = () => go('n');
$('continue').onclick = () => go('c');
$('finish-call').onclick = () => go('finish');
inspectForm.onsubmit = (e) => {
  e.preventDefault();
  const expr = inspectForm.elements.expr.value.trim();
  if (!expr || !session?.atStop) return;
  atStop(false);
  session.inspect(`p ${expr}`);
};
// A breakpoint set or cleared at a stop reaches the debugger at once.
editor.view.dom.addEventListener('mouseup', () => { if (session?.atStop) session.sync(); });
atStop(false);
stopBtn.onclick = stop;
shareBtn.onclick = share;
$('copy').onclick = () => terminal.copyAll();
$('clear').onclick = () => terminal.clear();
// End input ends the input wherever it comes: within a line the first
// Ctrl-D hands the line over and the second ends the input; at the start
// of one the first ends it and the input, ended, takes no second.
$('eof').onclick = () => {
  runner.keys([END_OF_INPUT, END_OF_INPUT]);
  terminal.term.focus();
};

// ---- start ----

// Without cross-origin isolation the browser gives the page no
// SharedArrayBuffer. A server that sends the two headers gives it at
// once; elsewhere isolate.js adds them, and the page loads itself once
// more under it (once only, so that a browser that refuses cannot loop).
async function isolate() {
  const tried = sessionStorage.getItem('isolate');
  if (!('serviceWorker' in navigator) || tried || !window.isSecureContext) return false;
  sessionStorage.setItem('isolate', '1');
  const ready = (async () => {
    await navigator.serviceWorker.register('isolate.js');
    await navigator.serviceWorker.ready;
    return true;
  })();
  const late = new Promise((resolve) => setTimeout(() => resolve(false), ISOLATE_TIMEOUT_MS));
  if (!(await Promise.race([ready, late]))) return false;
  keepNow();
  location.reload();
  return true;
}

// Why Run is off on a page that is not isolated.
function notIsolated() {
  const where = location.protocol === 'file:' ? 'a file opened from disk'
    : !window.isSecureContext ? 'an address that is neither https nor this machine' : 'this server';
  setStatus(`Run is off: the browser gives ${where} no shared memory, which a run needs. ` +
    'Serve the page over https or from 127.0.0.1 (node web/serve.mjs), or with the headers ' +
    'Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp. ' +
    'Editing and Share still work.');
  document.body.dataset.isolated = '0';
}

async function start() {
  runBtn.disabled = true;
  const tab = loadTab();
  if (tab) {
    buildSel.value = tab.build === 'morvik' ? 'morvik' : 'morvikx';
    wordsIn.value = tab.words || '';
    takenLink = tab.link || '';
  }
  if (tab) {
    editor.setText(tab.text, false);
    exampleSel.value = tab.example in EXAMPLES ? tab.example : '';
    loaded = tab.example in EXAMPLES ? EXAMPLES[tab.example] : '';
  } else {
    exampleSel.value = 'hello';
    editor.setText(EXAMPLES.hello, false);
    loaded = EXAMPLES.hello;
  }
  // A link wins once: a reload of it keeps the edits made since. Over a
  // program of the tab's own it comes as an edit that Undo takes back.
  if (location.hash !== '' && location.hash !== takenLink) await takeLink(isEdited());
  if (!crossOriginIsolated) {
    setStatus('setting up');
    const reloading = await isolate().catch(() => false);
    if (!reloading) notIsolated();
    return;
  }
  sessionStorage.removeItem('isolate');
  setStatus('loading the interpreters');
  runner.start();
}

start();
