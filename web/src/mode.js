// The editor's morvik mode: comments from /* to the end of the line,
// strings (which may span lines) and character constants, the keywords,
// numbers, and machine calls (a name that begins with M and ends with C).
import { StreamLanguage } from '@codemirror/language';

const keywords = new Set(['if', 'else', 'while', 'for', 'return', 'break']);
const types = new Set(['int', 'char']);

// The rest of a string from the stream's position; the state remembers
// a string that goes on on the next line.
function stringRest(stream, state) {
  if (stream.skipTo('"')) {
    stream.next();
    state.inString = false;
  } else {
    stream.skipToEnd();
    state.inString = true;
  }
  return 'string';
}

function token(stream, state) {
  if (state.inString) return stringRest(stream, state);
  if (stream.eatSpace()) return null;
  if (stream.match('/*')) {
    stream.skipToEnd();
    return 'comment';
  }
  if (stream.eat('"')) return stringRest(stream, state);
  if (stream.match(/^'[^']*'/)) return 'string';
  if (stream.match(/^\d+/)) return 'number';
  const word = stream.match(/^[A-Za-z_]\w*/);
  if (word) {
    const w = word[0];
    if (keywords.has(w)) return 'keyword';
    if (types.has(w)) return 'typeName';
    if (w === 'endlibrary') return 'meta';
    if (/^M\w*C$/.test(w)) return 'macroName';
    return 'variableName';
  }
  if (stream.eat(/[[\]]/)) return 'bracket';
  stream.next();
  return 'operator';
}

export const morvik = StreamLanguage.define({
  name: 'morvik',
  startState: () => ({ inString: false }),
  token,
  languageData: { commentTokens: { line: '/*' } },
});
