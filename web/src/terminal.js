// The playground's terminal: the console of a run. It fits the width it
// is given (80 columns on a wide screen, as the PC's screen has), keeps
// 10 000 lines of scroll-back, which a finger scrolls on a touch screen,
// and copies its selection or all of its text; the keys typed into it go
// to the handler the page sets.
import { Terminal } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';

// Lines kept above the screen.
export const SCROLLBACK = 10000;
// A screen at least this wide shows the PC's 80 columns beside an editor
// of about 50; a narrower one (a phone, a tablet, a small laptop) as many
// as fit below the editor. style.css changes the layout at the same width.
const WIDE = '(min-width: 1200px)';
const COLUMNS = 80;

export function createTerminal(parent, { onKeys, onStatus, running }) {
  const term = new Terminal({
    convertEol: true, cursorBlink: false, rows: 24, cols: COLUMNS, scrollback: SCROLLBACK,
    fontFamily: 'monospace', fontSize: 14, screenReaderMode: false,
  });
  const fit = new FitAddon();
  term.loadAddon(fit);
  term.open(parent);
  term.textarea?.setAttribute('aria-label', 'console: keys typed here go to the running program');
  const wide = window.matchMedia(WIDE);

  // Rows always fit the height; columns the width only on a narrow screen.
  function resize() {
    const d = fit.proposeDimensions();
    if (!d || !Number.isFinite(d.cols) || !Number.isFinite(d.rows)) return;
    const cols = wide.matches ? COLUMNS : Math.max(20, d.cols);
    const rows = Math.max(4, d.rows);
    if (cols !== term.cols || rows !== term.rows) term.resize(cols, rows);
  }
  new ResizeObserver(resize).observe(parent);
  wide.addEventListener('change', resize);
  resize();

  // What the terminal holds, its scrolled-off lines included, one string
  // per line (a line that the terminal wrapped at its width is one),
  // trailing empty lines left out.
  function lines() {
    const b = term.buffer.active;
    const out = [];
    for (let i = 0; i < b.length; ++i) {
      const line = b.getLine(i);
      const text = line.translateToString(!b.getLine(i + 1)?.isWrapped);
      if (line.isWrapped && out.length) out[out.length - 1] += text;
      else out.push(text);
    }
    while (out.length && out[out.length - 1] === '') out.pop();
    return out;
  }

  async function copy(text, what) {
    try {
      await navigator.clipboard.writeText(text);
      onStatus(`${what} copied`);
    } catch {
      onStatus(`the browser did not let the page copy the ${what}`);
    }
  }
  const copySelection = () => copy(term.getSelection(), 'selection');
  const copyAll = () => copy(lines().join('\n') + '\n', 'output');

  // Ctrl-C copies when something is selected, else it goes to the run
  // (where it is Stop); Ctrl-Shift-C always copies and reaches no run.
  // Shift-Tab, which no console key stands for, always leaves the
  // terminal, and Tab does while no run reads it, so that the keyboard
  // alone gets past it.
  term.attachCustomKeyEventHandler((e) => {
    if (e.key === 'Tab' && !e.ctrlKey && !e.altKey && !e.metaKey && (e.shiftKey || !running())) return false;
    if (e.type !== 'keydown' || !e.ctrlKey || e.altKey || e.metaKey || e.key.toLowerCase() !== 'c') return true;
    if (!e.shiftKey && !term.hasSelection()) return true;
    if (term.hasSelection()) copySelection();
    e.preventDefault();
    return false;
  });
  term.onData(onKeys);

  // xterm.js scrolls its scroll-back with a wheel only: a finger drawn
  // up or down the terminal scrolls it by whole lines (the page moves
  // under a terminal with nothing to scroll). A tap still focuses it.
  let touchY = null;
  parent.addEventListener('touchstart', (e) => {
    touchY = e.touches.length === 1 ? e.touches[0].clientY : null;
  }, { passive: true });
  parent.addEventListener('touchmove', (e) => {
    const b = term.buffer.active;
    if (touchY === null || e.touches.length !== 1 || b.length <= term.rows) return;
    e.preventDefault();
    const rowPx = term.element.querySelector('.xterm-screen').getBoundingClientRect().height / term.rows;
    const lines = Math.trunc((touchY - e.touches[0].clientY) / rowPx);
    if (lines === 0) return;
    term.scrollLines(lines);
    touchY -= lines * rowPx;
  }, { passive: false });
  parent.addEventListener('touchend', () => { touchY = null; }, { passive: true });

  return {
    term,
    lines,
    copyAll,
    // Empties the screen and the scroll-back; a line being typed stays.
    clear: () => term.clear(),
    // Resolves once the terminal has taken in everything written to it.
    settled: () => new Promise((resolve) => term.write('', resolve)),
  };
}
