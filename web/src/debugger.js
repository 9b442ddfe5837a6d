// The page's debugger: breakpoints in the editor's gutter, the line of a
// stop highlighted, and a session that drives the interpreter's own
// debugger (run mode -d) through the run's console: it reads the stops
// from the output and types the commands, the ones the user does not see
// (break, v, bt) with their answers kept out of the terminal.
import { RangeSet, StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView, GutterMarker, gutter } from '@codemirror/view';

// ---- breakpoints in the gutter ----

const toggleBreak = StateEffect.define();   // { from, on }

const breakMarker = new (class extends GutterMarker {
  toDOM() {
    const dot = document.createElement('span');
    dot.className = 'cm-breakpoint';
    dot.textContent = '\u25cf';
    return dot;
  }
})();

const breakField = StateField.define({
  create: () => RangeSet.empty,
  update(set, tr) {
    set = set.map(tr.changes);
    for (const e of tr.effects) {
      if (!e.is(toggleBreak)) continue;
      set = e.value.on ? set.update({ add: [breakMarker.range(e.value.from)] })
        : set.update({ filter: (from) => from !== e.value.from });
    }
    return set;
  },
});

function hasBreak(state, from) {
  let found = false;
  state.field(breakField).between(from, from, () => { found = true; });
  return found;
}

// Sets or clears the breakpoint of the line that begins at `from`.
export function toggleBreakpoint(view, from) {
  view.dispatch({ effects: toggleBreak.of({ from, on: !hasBreak(view.state, from) }) });
}

// The lines (from 1) that hold a breakpoint, ascending.
export function breakpointLines(state) {
  const lines = new Set();
  const iter = state.field(breakField).iter();
  for (; iter.value; iter.next()) lines.add(state.doc.lineAt(iter.from).number);
  return [...lines].sort((a, b) => a - b);
}

// ---- the line of the stop ----

const setCurrent = StateEffect.define();   // a line's start, or null
const currentLine = Decoration.line({ class: 'cm-debug-current' });

const currentField = StateField.define({
  create: () => Decoration.none,
  update(deco, tr) {
    deco = deco.map(tr.changes);
    for (const e of tr.effects) {
      if (e.is(setCurrent)) deco = e.value === null ? Decoration.none : Decoration.set([currentLine.range(e.value)]);
    }
    return deco;
  },
  provide: (f) => EditorView.decorations.from(f),
});

// Highlights line n (from 1) of the editor; 0 highlights none.
export function showLine(view, n) {
  const doc = view.state.doc;
  const at = n >= 1 && n <= doc.lines ? doc.line(n).from : null;
  view.dispatch({ effects: setCurrent.of(at), scrollIntoView: at !== null });
  if (at !== null) view.dispatch({ effects: EditorView.scrollIntoView(at, { y: 'center' }) });
}

// The editor's extensions for the debugger: the breakpoint gutter, which
// a click on a line's number toggles, and the stop's highlight.
export const debugExtensions = [
  breakField,
  currentField,
  gutter({
    class: 'cm-breakpoint-gutter',
    markers: (view) => view.state.field(breakField),
    initialSpacer: () => breakMarker,
    domEventHandlers: {
      mousedown(view, line) {
        toggleBreakpoint(view, line.from);
        return true;
      },
    },
  }),
  EditorView.baseTheme({
    '.cm-breakpoint-gutter .cm-gutterElement': { cursor: 'pointer', paddingLeft: '4px', color: '#c00' },
    '.cm-breakpoint-gutter .cm-gutterElement:empty::after': { content: '"\u00a0"' },
    '.cm-debug-current': { backgroundColor: '#fff3a8' },
    '&dark .cm-breakpoint-gutter .cm-gutterElement': { color: '#ff7b7b' },
    '&dark .cm-debug-current': { backgroundColor: '#3a3410' },
  }),
];

// ---- the session ----

const PROMPT = 'dbg> ';
// Output kept to find the last stop in.
const TAIL_KEEP = 8192;

// A stop's line as the interpreter shows it: its number, two blanks and
// the line's text, then a line holding the caret.
const STOP_LINE = /(?:^|\n) *(\d+)  [^\n]*\n[ \t]*\^\n$/;

// Drives the interpreter's debugger of one run. `send(text)` types text
// into the run's console, `write(bytes)` writes to the terminal, and
// `stopped({ line, variables, calls })` is called at each stop with what
// the commands v and bt answered; `breakpoints()` gives the lines that
// should have one.
export class DebugSession {
  constructor({ send, write, stopped, breakpoints, moved }) {
    this.moved = moved;
    this.send = send;
    this.write = write;
    this.onStop = stopped;
    this.breakpoints = breakpoints;
    this.decoder = new TextDecoder();
    this.tail = '';          // the end of what the terminal was given
    this.capture = null;     // the answer of a hidden command so far
    this.answered = null;    // resolves the hidden command's promise
    this.queue = Promise.resolve();
    this.set = new Set();    // the lines the interpreter has breakpoints on
    this.first = true;       // the run's first stop, before its first statement
    this.busy = false;       // commands of the page are under way
    this.atStop = false;     // the run waits at a stop
    this.line = 0;           // the line of the last stop
  }

  // Output of the run. A hidden command's answer, up to the prompt that
  // ends it, is kept; the rest goes to the terminal, and a prompt at its
  // end is a stop.
  feed(bytes) {
    const text = this.decoder.decode(bytes, { stream: true });
    if (this.capture !== null) {
      this.capture += text;
      const plain = this.capture.replace(/\r/g, '');
      if (!plain.endsWith(PROMPT)) return;
      // The console's echo of the command is the answer's first line.
      const answer = plain.slice(plain.indexOf('\n') + 1, -PROMPT.length);
      this.capture = null;
      this.answered(answer);
      return;
    }
    this.write(bytes);
    this.tail = (this.tail + text.replace(/\r/g, '')).slice(-TAIL_KEEP);
    if (this.tail.endsWith(PROMPT) && !this.busy) this.stop();
  }

  // A command whose echo and answer stay out of the terminal; resolves
  // with the answer. Commands run one after the other.
  hidden(command) {
    const next = this.queue.then(() => new Promise((resolve) => {
      this.capture = '';
      this.answered = resolve;
      this.send(command + '\n');
    }));
    this.queue = next.catch(() => {});
    return next;
  }

  // The interpreter's breakpoints made the gutter's: break and unbreak
  // for the lines that differ. A breakpoint on a line without a statement
  // goes to the next line with one, or away when there is none:
  // `moved(n, to)` tells the page, `to` 0 for away.
  async sync() {
    const want = new Set(this.breakpoints());
    for (const n of [...this.set]) {
      if (want.has(n)) continue;
      await this.hidden(`unbreak ${n}`);
      this.set.delete(n);
    }
    for (const n of want) {
      if (this.set.has(n)) continue;
      const answer = await this.hidden(`break ${n}`);
      const to = /breakpoint on line (\d+)/.exec(answer);
      if (to) this.set.add(Number(to[1]));
      else if (!/no statement|no such line|too many/.test(answer)) this.set.add(n);
      if (to || /no statement/.test(answer)) this.moved(n, to ? Number(to[1]) : 0);
    }
  }

  async stop() {
    this.busy = true;
    this.atStop = false;
    const m = STOP_LINE.exec(this.tail.slice(0, -PROMPT.length));
    if (m) this.line = Number(m[1]);
    await this.sync();
    // The first stop comes before the first statement: with breakpoints
    // set, the run goes on to the first of them.
    if (this.first) {
      this.first = false;
      if (this.set.size > 0) {
        this.busy = false;
        this.command('c');
        return;
      }
    }
    const variables = await this.hidden('v');
    const calls = await this.hidden('bt');
    this.busy = false;
    this.atStop = true;
    this.onStop({ line: this.line, variables, calls });
  }

  // A command the user gives (s, n, c, finish, p EXPR): typed at the
  // prompt as the user would, its echo and answer in the terminal.
  command(text) {
    if (!this.atStop && this.busy) return false;
    this.atStop = false;
    this.tail = '';
    this.send(text + '\n');
    return true;
  }

  // A command whose answer shows in the terminal and which leaves the run
  // at its stop: p EXPR. The panels are read again afterwards, since the
  // expression may have assigned.
  async inspect(text) {
    if (!this.atStop) return;
    this.atStop = false;
    this.busy = true;
    this.tail = '';
    this.send(text + '\n');
    await new Promise((resolve) => {
      const check = () => (this.tail.endsWith(PROMPT) ? resolve() : setTimeout(check, 10));
      check();
    });
    this.busy = false;
    await this.stop();
  }
}
