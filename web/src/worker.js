// The playground's worker: runs one interpreter module at a time off the
// page's main thread, so that a program that waits for a key or never
// ends leaves the page responsive.
//
// The page hands each run a shared buffer (see layout below): the keys
// typed into the terminal arrive in its ring, and Stop sets its flag.
// A key read that finds the ring empty sleeps on it with Atomics.wait
// until the page writes a key or presses Stop. Console output is
// gathered here and posted to the page in pieces.
'use strict';

importScripts('morvikx.js', 'morvik.js');

// The shared buffer: three Int32 words, then the ring of keys.
const HEAD = 0;    // keys written by the page, in all
const TAIL = 1;    // keys taken by the module, in all
const STOP = 2;    // 1 once Stop was pressed
const RING_AT = 16;

// The program of a run, in the module's file system.
const PROGRAM = '/program.mv';
// The run's working folder: the tab's files, as the page hands them over
// and takes them back.
const FOLDER = '/files';
// Console output is posted at least this often while a run goes on.
const POST_MS = 30;

const factories = { morvikx: self.morvikx, morvik: self.morvik };
const compiled = {};

// Compiles a build's module once; every run instantiates it afresh, so
// each run starts from the state the interpreter has at process start.
// The browser compiles a module while it arrives only when the host
// sends it as application/wasm; from a host that does not, it is
// compiled once it is all there.
function compile(build) {
  if (!compiled[build]) {
    compiled[build] = fetch(build + '.wasm').then((res) => {
      if (!res.ok) throw new Error(`${build}.wasm: ${res.status} ${res.statusText}`);
      const type = res.headers.get('Content-Type') || '';
      if (type.split(';')[0].trim().toLowerCase() === 'application/wasm') return WebAssembly.compileStreaming(res);
      return res.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
    });
  }
  return compiled[build];
}

// The console calls of one run (web/src/console.js) over its shared
// buffer: output gathered and posted, keys taken from the ring.
function consoleFor(shared) {
  const ctrl = new Int32Array(shared, 0, 3);
  const ring = new Uint8Array(shared, RING_AT);
  let pending = [];
  let posted = performance.now();
  let writes = 0;

  function post() {
    posted = performance.now();
    if (pending.length === 0) return;
    const bytes = Uint8Array.from(pending);
    pending = [];
    self.postMessage({ type: 'out', bytes }, [bytes.buffer]);
  }
  function due() {
    if (pending.length > 0 && performance.now() - posted >= POST_MS) post();
  }
  function stopped() {
    return Atomics.load(ctrl, STOP) !== 0;
  }
  return {
    post,
    write(bytes) {
      for (let i = 0; i < bytes.length; ++i) pending.push(bytes[i]);
      if (pending.length >= 65536) post(); else if ((++writes & 63) === 0) due();
    },
    // The next key, -1 when none waits (wait false), -2 once stopped.
    key(wait) {
      // The PC build looks for a key every few hundred statements of a
      // nested run, seldom enough to read the clock at every look.
      due();
      for (;;) {
        if (stopped()) return -2;
        const head = Atomics.load(ctrl, HEAD);
        const tail = Atomics.load(ctrl, TAIL);
        if (head !== tail) {
          const b = ring[tail % ring.length];
          Atomics.store(ctrl, TAIL, tail + 1);
          return b;
        }
        if (!wait) return -1;
        post();
        Atomics.wait(ctrl, HEAD, head);
      }
    },
    stopped() {
      due();
      return stopped();
    },
  };
}

// The regular files of FOLDER, by name.
function folderFiles(fs) {
  const files = {};
  for (const name of fs.readdir(FOLDER)) {
    const path = `${FOLDER}/${name}`;
    if (fs.isFile(fs.lstat(path).mode)) files[name] = fs.readFile(path);
  }
  return files;
}

// Runs one program: `text` is written to PROGRAM, `files` (name: bytes)
// to FOLDER, where the run starts, and the module started with `args`
// (by default the shell's run mode on PROGRAM, with the command words
// `words` after it). The files go back to the page with the end of the
// run.
async function run({ build, text, shared, args, words = [], files = {} }) {
  const module = await compile(build);
  const con = consoleFor(shared);
  let status = 0;
  const out = (b) => con.write([b]);
  const mod = await factories[build]({
    morvik: con,
    noInitialRun: true,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
      return {};
    },
    preRun: [(m) => m.FS.init(() => null, out, out)],
    onExit(code) { status = code; },
    print() {},
    printErr() {},
  });
  mod.FS.writeFile(PROGRAM, text);
  mod.FS.mkdir(FOLDER);
  for (const [name, bytes] of Object.entries(files)) {
    if (!name.includes('/') && name !== '.' && name !== '..') mod.FS.writeFile(`${FOLDER}/${name}`, bytes);
  }
  // The interpreter looks for its IPL files (the shell's, and run mode's
  // with the runner) in the working folder first: links there name the
  // module's own, unless the tab has a file of that name. Links are not
  // the tab's files.
  for (const name of mod.FS.readdir('/')) {
    if (name.endsWith('.ipl') && !(name in files)) mod.FS.symlink(`/${name}`, `${FOLDER}/${name}`);
  }
  mod.FS.chdir(FOLDER);
  const start = performance.now();
  try {
    const r = mod.callMain(args || ['-r', PROGRAM, ...words]);
    if (typeof r === 'number') status = r;
  } catch (e) {
    con.write(new TextEncoder().encode('\n' + String(e) + '\n'));
    status = 1;
  }
  const ms = performance.now() - start;
  con.post();
  const kept = folderFiles(mod.FS);
  self.postMessage({ type: 'done', status, ms, files: kept }, Object.values(kept).map((b) => b.buffer));
}

// The console of a check, which runs nothing: no output, no keys.
const noConsole = { post() {}, write() {}, key: () => -1, stopped: () => false };

// Checks `text` without running it (--check) in a fresh instance of the
// build's module and posts what the check wrote on its standard error:
// one line per finding, as the command line writes them.
async function check({ build, text, id }) {
  const module = await compile(build);
  const err = [];
  const mod = await factories[build]({
    morvik: noConsole,
    noInitialRun: true,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
      return {};
    },
    preRun: [(m) => m.FS.init(() => null, () => {}, (b) => { if (b !== null) err.push(b); })],
    onExit() {},
    print() {},
    printErr() {},
  });
  mod.FS.writeFile(PROGRAM, text);
  try {
    mod.callMain(['--check', PROGRAM]);
  } catch {
    // the end of the process (exit) after the check
  }
  self.postMessage({ type: 'checked', id, build, report: new TextDecoder().decode(Uint8Array.from(err)) });
}

self.onmessage = (e) => {
  if (e.data.type === 'check') {
    check(e.data).catch((err) => self.postMessage({ type: 'checked', id: e.data.id, build: e.data.build,
      report: '', failure: String(err) }));
  } else if (e.data.type === 'run') {
    // A module that cannot be had still ends the run for the page.
    run(e.data).catch((err) => {
      const bytes = new TextEncoder().encode(`\n${err}\n`);
      self.postMessage({ type: 'out', bytes }, [bytes.buffer]);
      self.postMessage({ type: 'done', status: 1, ms: 0 });
    });
  }
  else if (e.data.type === 'load') Promise.all([compile('morvikx'), compile('morvik')]).then(
    () => self.postMessage({ type: 'ready' }),
    (err) => self.postMessage({ type: 'failed', message: String(err) }));
};
