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

// All the bytes that come out of `bytes` passed through `stream`.
async function through(bytes, stream) {
  const out = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(out).arrayBuffer());
}

export async function makeLink(build, text) {
  const packed = await through(new TextEncoder().encode(text), new CompressionStream('deflate-raw'));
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
  const bytes = z !== null ? await through(fromBase64url(z), new DecompressionStream('deflate-raw'))
    : fromBase64url(old);
  return { build, text: new TextDecoder().decode(bytes) };
}
