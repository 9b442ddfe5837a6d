// The playground page: the editor, the choice of example and build, Run,
// Stop and Share, and the terminal that the running program reads and
// writes through the worker.
import { EditorView, basicSetup } from 'codemirror';
import { Prec } from '@codemirror/state';
import { keymap } from '@codemirror/view';
import { setDiagnostics, lintGutter } from '@codemirror/lint';
import { Terminal } from '@xterm/xterm';
import { morvik } from './mode.js';
import { filesPanel } from './files.js';

// The examples, by name, put in by the build.
const EXAMPLES = __EXAMPLES__;
const RING = 4096;
// Characters of console output kept for finding the error display.
const TRANSCRIPT_KEEP = 16384;
// How long Stop waits for the run to end by itself before the worker is
// ended instead.
const STOP_GRACE_MS = 1500;

const $ = (id) => document.getElementById(id);
const exampleSel = $('example');
const buildSel = $('build');
const runBtn = $('run');
const stopBtn = $('stop');
const shareBtn = $('share');
const statusEl = $('status');
const files = filesPanel($('files'));

let worker = null;
let shared = null;       // the shared buffer of the run in progress
let running = false;
let runBuild = '';      // the build of the run in progress
let transcript = '';     // the end of the run's console output, for the error line
let stopTimer = null;
const decoder = new TextDecoder();

const editor = new EditorView({
  parent: $('editor'),
  extensions: [basicSetup, morvik, lintGutter(),
    Prec.highest(keymap.of([{ key: 'Mod-Enter', run: () => { run(); return true; } }])),
    EditorView.updateListener.of((u) => {
    if (u.docChanged) editor.dispatch(setDiagnostics(editor.state, []));
  })],
});

const term = new Terminal({ convertEol: true, cursorBlink: true, rows: 24, cols: 80,
  fontFamily: 'monospace', fontSize: 14 });
term.open($('terminal'));

// What the terminal holds, its scrolled-off lines included, one string
// per line; the browser tests read the console through it.
function screen() {
  const b = term.buffer.active;
  const lines = [];
  // A line that the terminal wrapped at its width is one line here.
  for (let i = 0; i < b.length; ++i) {
    const line = b.getLine(i);
    const text = line.translateToString(!b.getLine(i + 1)?.isWrapped);
    if (line.isWrapped && lines.length) lines[lines.length - 1] += text;
    else lines.push(text);
  }
  while (lines.length && lines[lines.length - 1] === '') lines.pop();
  return lines;
}
// Resolves once the terminal has taken in everything written to it.
const settled = () => new Promise((resolve) => term.write('', resolve));
window.playground = { screen, settled };

function setText(text) {
  editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: text } });
}

function setStatus(text) { statusEl.textContent = text; }

function startWorker() {
  worker = new Worker('worker.js');
  worker.onmessage = (e) => {
    const m = e.data;
    if (m.type === 'out') {
      term.write(m.bytes);
      // Only the end of the output can hold the error display.
      transcript = (transcript + decoder.decode(m.bytes, { stream: true })).slice(-TRANSCRIPT_KEEP);
    } else if (m.type === 'done') {
      files.afterRun(m.files);
      finish(`exit status ${m.status}, ${m.ms.toFixed(1)} ms`, m.status);
    } else if (m.type === 'ready') {
      document.body.dataset.ready = '1';
    }
  };
  worker.postMessage({ type: 'load' });
}

// The last error display the run wrote: code, line, column, meaning.
// A program run as a file leads it with FILE:LINE:COLUMN: error N:, as
// editors read it; the shell's prompt words it "error N at line L,
// column C:".
function lastError(text) {
  const re = /^[^\n:]*:(\d+):(\d+): error (\d+): ([^\n]*)|error (\d+) at line (\d+), column (\d+): ([^\n]*)/gm;
  let m, last = null;
  while ((m = re.exec(text)) !== null) {
    last = m[1] ? { line: +m[1], column: +m[2], code: +m[3], message: m[4] }
      : { code: +m[5], line: +m[6], column: +m[7], message: m[8] };
  }
  return last;
}

function markError(e) {
  const doc = editor.state.doc;
  if (e.line < 1 || e.line > doc.lines) return;
  const line = doc.line(e.line);
  const from = Math.min(line.from + e.column - 1, line.to);
  const to = Math.min(from + 1, line.to);
  editor.dispatch(setDiagnostics(editor.state, [{
    from, to: Math.max(to, from), severity: 'error', message: `error ${e.code}: ${e.message}`,
  }]));
}

function finish(text, status) {
  clearTimeout(stopTimer);
  running = false;
  files.ended();
  shared = null;
  runBtn.disabled = false;
  stopBtn.disabled = true;
  term.options.cursorBlink = false;
  const e = status !== 0 ? lastError(transcript) : null;
  if (e) markError(e);
  setStatus(e ? `${text}; error ${e.code} at line ${e.line}, column ${e.column}` : text);
  document.body.dataset.state = 'done';
  document.body.dataset.runs = String(Number(document.body.dataset.runs || 0) + 1);
}

function run() {
  if (running) return;
  shared = new SharedArrayBuffer(16 + RING);
  transcript = '';
  term.reset();
  editor.dispatch(setDiagnostics(editor.state, []));
  running = true;
  runBtn.disabled = true;
  stopBtn.disabled = false;
  runBuild = buildSel.value;
  term.options.convertEol = runBuild === 'morvikx';
  term.options.cursorBlink = true;
  term.focus();
  setStatus('running');
  document.body.dataset.state = 'running';
  worker.postMessage({ type: 'run', build: runBuild, text: editor.state.doc.toString(), shared,
    files: files.forRun() });
}

function stop() {
  if (!running) return;
  const ctrl = new Int32Array(shared, 0, 3);
  Atomics.store(ctrl, 2, 1);
  Atomics.notify(ctrl, 0);
  setStatus('stopping');
  // A run that does not end by itself (an endless loop at the top
  // level) ends with its worker.
  stopTimer = setTimeout(() => {
    worker.terminate();
    term.write('\r\n[stopped]\r\n');
    startWorker();
    finish('stopped', 99);
  }, STOP_GRACE_MS);
}

// Keys typed into the terminal go to the run's ring. A key that sends a
// sequence (arrows, function keys) is not a key the console knows;
// Ctrl-C is Stop, as it stops a nested run on the host; the PC's
// Backspace key is 8.
term.onData((data) => {
  if (!running) return;
  if (data.length > 1 && data[0] === '\x1b') return;
  if (data === '\x03') {
    stop();
    return;
  }
  if (runBuild === 'morvik') data = data.replace(/\x7f/g, '\b');
  const ctrl = new Int32Array(shared, 0, 3);
  const ring = new Uint8Array(shared, 16);
  const bytes = new TextEncoder().encode(data);
  let head = Atomics.load(ctrl, 0);
  const tail = Atomics.load(ctrl, 1);
  for (const b of bytes) {
    if (head - tail >= RING) break;
    ring[head % RING] = b;
    ++head;
  }
  Atomics.store(ctrl, 0, head);
  Atomics.notify(ctrl, 0);
});

// ---- the share link: #build=NAME&program=TEXT, TEXT in base64url ----

function encode(text) {
  const bytes = new TextEncoder().encode(text);
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function decode(s) {
  const b = atob(s.replace(/-/g, '+').replace(/_/g, '/'));
  return new TextDecoder().decode(Uint8Array.from(b, (c) => c.charCodeAt(0)));
}

function share() {
  const params = new URLSearchParams({ build: buildSel.value, program: encode(editor.state.doc.toString()) });
  const url = `${location.origin}${location.pathname}#${params}`;
  history.replaceState(null, '', url);
  $('link').value = url;
  navigator.clipboard?.writeText(url).catch(() => {});
  setStatus('link to this program in the address bar');
}

function fromLocation() {
  const params = new URLSearchParams(location.hash.slice(1));
  if (params.get('build') === 'morvik' || params.get('build') === 'morvikx') buildSel.value = params.get('build');
  const p = params.get('program');
  if (p === null) return false;
  try {
    setText(decode(p));
    exampleSel.value = '';
    return true;
  } catch {
    return false;
  }
}

for (const name of Object.keys(EXAMPLES)) {
  const o = document.createElement('option');
  o.value = name;
  o.textContent = name;
  exampleSel.append(o);
}
exampleSel.onchange = () => { if (exampleSel.value) setText(EXAMPLES[exampleSel.value]); };
runBtn.onclick = run;
stopBtn.onclick = stop;
shareBtn.onclick = share;

// Without cross-origin isolation the browser gives the page no
// SharedArrayBuffer. A server that sends the two headers gives it at
// once; elsewhere isolate.js adds them, and the page loads itself once
// more under it (once only, so that a browser that refuses cannot loop).
async function isolate() {
  const tried = sessionStorage.getItem('isolate');
  if (!('serviceWorker' in navigator) || tried) return false;
  sessionStorage.setItem('isolate', '1');
  await navigator.serviceWorker.register('isolate.js');
  await navigator.serviceWorker.ready;
  location.reload();
  return true;
}

if (!crossOriginIsolated) {
  runBtn.disabled = true;
  setStatus('setting up');
  isolate().catch(() => false).then((reloading) => {
    if (!reloading) {
      setStatus('this page needs to be served with the headers Cross-Origin-Opener-Policy: ' +
        'same-origin and Cross-Origin-Embedder-Policy: require-corp');
    }
  });
} else {
  sessionStorage.removeItem('isolate');
  if (!fromLocation()) {
    exampleSel.value = 'hello';
    setText(EXAMPLES.hello);
  }
  startWorker();
  setStatus('ready');
}
