// The share link: the build and the program in the part of the address
// after "#", which no server sees. The program is compressed (deflate,
// raw) and written in base64url: #build=NAME&z=TEXT. Links made before
// the compression, #build=NAME&program=TEXT with the UTF-8 bytes in
// base64url, still open.

function toBase64url(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(s) {
  const b = atob(s.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(b, (c) => c.charCodeAt(0));
}

// The most a link's program may hold: far more than either build's
// program buffer, and little enough that a link made to unpack to
// gigabytes is refused instead of filling the tab's memory.
export const MAX_PROGRAM = 1 << 20;

// All the bytes that come out of `bytes` passed through `stream`; throws
// once they pass `max`.
async function through(bytes, stream, max) {
  const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
  const parts = [];
  let n = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    n += value.length;
    if (n > max) {
      reader.cancel();
      throw new Error('too long');
    }
    parts.push(value);
  }
  const out = new Uint8Array(n);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export async function makeLink(build, text) {
  const packed = await through(new TextEncoder().encode(text), new CompressionStream('deflate-raw'), Infinity);
  return `#${new URLSearchParams({ build, z: toBase64url(packed) })}`;
}

// What a link's fragment (location.hash) carries: { build, text } with
// build null when the link names none, or null when it carries no
// program. Throws on a program that cannot be read.
export async function readLink(hash) {
  const params = new URLSearchParams(hash.replace(/^#/, ''));
  const b = params.get('build');
  const build = b === 'morvik' || b === 'morvikx' ? b : null;
  const z = params.get('z');
  const old = params.get('program');
  if (z === null && old === null) return null;
  const bytes = z !== null ? await through(fromBase64url(z), new DecompressionStream('deflate-raw'), MAX_PROGRAM)
    : fromBase64url(old);
  if (bytes.length > MAX_PROGRAM) throw new Error('too long');
  return { build, text: new TextDecoder().decode(bytes) };
}
