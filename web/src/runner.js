// Runs programs in the worker (worker.js) and carries the console between
// it and the page: output to `onOutput`, keys into the run's shared ring,
// Stop through the ring's flag, and the end of each run to `onDone`.
//
// The shared buffer of a run: three Int32 words (keys written by the
// page, keys taken by the module, 1 once Stop was pressed), then the ring
// of keys.
const RING = 4096;
// How long Stop waits for the run to end by itself before the worker is
// ended instead.
const STOP_GRACE_MS = 1500;

export function createRunner({ onOutput, onDone, onReady, onFiles }) {
  let worker = null;
  let shared = null;
  let stopTimer = null;
  let running = false;

  function start() {
    worker = new Worker('worker.js');
    worker.onmessage = (e) => {
      const m = e.data;
      if (m.type === 'out') onOutput(m.bytes);
      else if (m.type === 'done') end({ status: m.status, ms: m.ms, files: m.files });
      else if (m.type === 'ready') onReady();
      else if (m.type === 'failed') onReady(m.message);
    };
    worker.postMessage({ type: 'load' });
  }

  function end(result) {
    clearTimeout(stopTimer);
    running = false;
    shared = null;
    if (result.files) onFiles(result.files);
    onDone(result);
  }

  // Starts `text` in `build` with the command words `words` and the files
  // `files` ({ name: Uint8Array }) in its file system; `args`, when given,
  // is the whole command line instead of run mode's.
  function run({ build, text, words = [], files = {}, args }) {
    if (running) return false;
    shared = new SharedArrayBuffer(16 + RING);
    running = true;
    worker.postMessage({ type: 'run', build, text, shared, words, files, args });
    return true;
  }

  // Asks the run to end with error 99; one that reaches no next statement
  // within the grace time (a long tone) has its worker ended instead, and
  // the next run gets a new one.
  function stop() {
    if (!running) return;
    const ctrl = new Int32Array(shared, 0, 3);
    Atomics.store(ctrl, 2, 1);
    Atomics.notify(ctrl, 0);
    clearTimeout(stopTimer);
    stopTimer = setTimeout(() => {
      worker.terminate();
      start();
      end({ status: 99, stopped: true });
    }, STOP_GRACE_MS);
  }

  // Puts the bytes into the run's ring; those that find it full are lost,
  // as keys typed ahead of a full keyboard buffer are.
  function keys(bytes) {
    if (!running) return;
    const ctrl = new Int32Array(shared, 0, 3);
    const ring = new Uint8Array(shared, 16);
    let head = Atomics.load(ctrl, 0);
    const tail = Atomics.load(ctrl, 1);
    for (const b of bytes) {
      if (head - tail >= RING) break;
      ring[head % RING] = b;
      ++head;
    }
    Atomics.store(ctrl, 0, head);
    Atomics.notify(ctrl, 0);
  }

  return { start, run, stop, keys, running: () => running };
}
