// The playground's editor: the program text with the morvik mode, Run on
// Ctrl-Enter, the marker that shows where a run's error lies, and the
// marks of the check's errors and warnings.
import { EditorView, basicSetup } from 'codemirror';
import { Compartment, Prec, Transaction } from '@codemirror/state';
import { oneDarkTheme } from '@codemirror/theme-one-dark';
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { tags } from '@lezer/highlight';
import { keymap } from '@codemirror/view';
import { setDiagnostics, lintGutter, forEachDiagnostic } from '@codemirror/lint';
import { undo, isolateHistory } from '@codemirror/commands';
import { morvik } from './mode.js';
import { debugExtensions } from './debugger.js';

// The dark scheme: the editor's dark colours, and words in colours that
// each stand out at least 4.5 to 1 from the background (and from the
// current line's, and the debugger's stop line's), where the usual dark
// colours of comments, names and keywords do not.
const darkWords = HighlightStyle.define([
  { tag: [tags.comment, tags.meta], color: '#9da5b4' },
  { tag: tags.keyword, color: '#d49ae6' },
  { tag: tags.typeName, color: '#e5c07b' },
  { tag: tags.macroName, color: '#ef8f96' },
  { tag: tags.string, color: '#98c379' },
  { tag: tags.number, color: '#d19a66' },
  { tag: tags.operator, color: '#56b6c2' },
]);
const dark = [oneDarkTheme, syntaxHighlighting(darkWords),
  EditorView.theme({ '.cm-lineNumbers .cm-gutterElement': { color: '#9da5b4' } }, { dark: true })];

// `onRun` runs the program; `onChange(text)` follows every edit.
export function createEditor(parent, { onRun, onChange }) {
  // The dark theme while the system prefers dark colours.
  const prefersDark = window.matchMedia('(prefers-color-scheme: dark)');
  const theme = new Compartment();
  const themeFor = () => (prefersDark.matches ? dark : []);
  const view = new EditorView({
    parent,
    extensions: [basicSetup, morvik, lintGutter(), debugExtensions, theme.of(themeFor()),
      // Named, and in the order of Tab, for every reader of the page.
      EditorView.contentAttributes.of({ 'aria-label': 'program', tabindex: '0' }),
      Prec.highest(keymap.of([{ key: 'Mod-Enter', run: () => { onRun(); return true; } }])),
      EditorView.updateListener.of((u) => {
        if (!u.docChanged) return;
        view.dispatch(setDiagnostics(view.state, []));
        onChange(view.state.doc.toString());
      })],
  });
  prefersDark.addEventListener('change', () => view.dispatch({ effects: theme.reconfigure(themeFor()) }));

  // The diagnostic of finding f ({ line, column, severity, code, message,
  // name }): at its column, an undeclared name over the name that ends there.
  function diagnostic(f, build) {
    const doc = view.state.doc;
    if (f.line < 1 || f.line > doc.lines) return null;
    const line = doc.line(f.line);
    let from = line.from + charOffset(line.text, f.column, build);
    let to = Math.min(from + 1, line.to);
    if (f.name && line.text.slice(from - line.from - f.name.length, from - line.from) === f.name) {
      to = from;
      from -= f.name.length;
    }
    const head = f.code ? `error ${f.code}` : f.severity;
    return { from, to: Math.max(to, from), severity: f.severity, message: `${head}: ${f.message}` };
  }

  return {
    view,
    text: () => view.state.doc.toString(),
    // Replaces the whole text as one edit, which the editor's undo takes
    // back (with `undoable` false, as the text the page starts with).
    setText(text, undoable = true) {
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text },
        annotations: [Transaction.addToHistory.of(undoable), isolateHistory.of('full')] });
    },
    undo: () => undo(view),
    clearMarks: () => view.dispatch(setDiagnostics(view.state, [])),
    // The marks shown: line, the marked text, severity and message each.
    marks() {
      const list = [];
      forEachDiagnostic(view.state, (d, from, to) => list.push({ line: view.state.doc.lineAt(from).number,
        text: view.state.sliceDoc(from, to), severity: d.severity, message: d.message }));
      return list;
    },
    // Marks the check's findings, each as `diagnostic` places it.
    markFindings(found, build) {
      view.dispatch(setDiagnostics(view.state, found.map((f) => diagnostic(f, build)).filter(Boolean)));
    },
    // Marks the error `e` ({ code, line, column, message }) at its line and
    // column; the column counts what the build counts (charOffset).
    mark(e, build) {
      const doc = view.state.doc;
      if (e.line < 1 || e.line > doc.lines) return;
      const line = doc.line(e.line);
      const from = line.from + charOffset(line.text, e.column, build);
      const to = Math.min(from + 1, line.to);
      view.dispatch(setDiagnostics(view.state, [{
        from, to: Math.max(to, from), severity: 'error', message: `error ${e.code}: ${e.message}`,
      }]));
    },
  };
}

// Where column `column` of a line lies in its text (an offset in UTF-16
// units). The Linux build counts characters (a UTF-8 sequence is one);
// the PC build counts bytes, each one a character of its screen, of the
// UTF-8 text the page hands it. A column past the line's end gives its end.
export function charOffset(text, column, build) {
  let left = column - 1;
  let at = 0;
  for (const ch of text) {
    if (left <= 0) break;
    left -= build === 'morvik' ? new TextEncoder().encode(ch).length : 1;
    at += ch.length;
  }
  return at;
}
