// The check of the editor's program as it is typed: after a short pause
// without edits, the program goes to a worker of its own (worker.js),
// whose module checks it without running it (--check), and the findings
// come back to `onFindings` in the words the command line uses.
const PAUSE_MS = 400;

// The findings of a check's report: one per line of the form
// "FILE:LINE:COLUMN: error N: MEANING" or "FILE:LINE:COLUMN: warning: ...".
// A warning about an undeclared name also gives the name, which ends at
// the column.
export function parseFindings(report) {
  const found = [];
  const re = /^[^\n]*?:(\d+):(\d+): (?:error (\d+)|(error|warning)): ([^\n]*)$/gm;
  let m;
  while ((m = re.exec(report)) !== null) {
    const f = { line: +m[1], column: +m[2], severity: m[4] === 'warning' ? 'warning' : 'error', message: m[5] };
    if (m[3]) f.code = +m[3];
    const name = /^undeclared name (\S+?):/.exec(m[5]);
    if (name) f.name = name[1];
    found.push(f);
  }
  return found;
}

export function createChecker({ onFindings }) {
  let worker = null;  // started with the first check; false where a page may start none (file://)
  let timer = null;
  let asked = 0;      // the id of the newest check asked for

  function post(message) {
    if (worker === null) {
      try {
        worker = new Worker('worker.js');
      } catch {
        worker = false;
      }
      if (worker) {
        worker.onmessage = (e) => {
          const m = e.data;
          // Only the newest check's findings are shown.
          if (m.type === 'checked' && m.id === asked && !m.failure) onFindings(parseFindings(m.report), m.build, m.id);
        };
      }
    }
    if (worker) worker.postMessage(message);
  }

  return {
    // Checks `text` in `build` once the edits pause; gives the check's id.
    soon(text, build) {
      clearTimeout(timer);
      const id = ++asked;
      timer = setTimeout(() => post({ type: 'check', id, build, text }), PAUSE_MS);
      return id;
    },
    // Forgets the check asked for: its findings are not shown.
    cancel() {
      clearTimeout(timer);
      ++asked;
    },
  };
}
