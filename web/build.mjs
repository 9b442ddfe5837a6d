// Bundles the playground into one folder of static files: the page and
// its styles, the worker, both interpreter modules, the examples and the
// language guide (docs/language.md as a page of its own).
//   node build.mjs [OUT]   (default ../build-web/site)
import { build } from 'esbuild';
import { Marked } from 'marked';
import { gfmHeadingId } from 'marked-gfm-heading-id';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const top = resolve(here, '..');
const out = resolve(process.argv[2] || join(top, 'build-web', 'site'));
const modules = resolve(out, '..');

const examples = {};
for (const f of readdirSync(join(top, 'examples')).sort()) {
  if (f.endsWith('.mv')) examples[f.slice(0, -3)] = readFileSync(join(top, 'examples', f), 'utf8');
}

mkdirSync(out, { recursive: true });
await build({
  entryPoints: [join(here, 'src', 'page.js')],
  bundle: true,
  minify: true,
  format: 'iife',
  target: 'es2020',
  outfile: join(out, 'page.js'),
  define: { __EXAMPLES__: JSON.stringify(examples) },
  logLevel: 'warning',
});
for (const f of ['index.html', 'style.css']) copyFileSync(join(here, f), join(out, f));
for (const f of ['worker.js', 'isolate.js']) copyFileSync(join(here, 'src', f), join(out, f));
copyFileSync(join(here, 'node_modules', '@xterm', 'xterm', 'css', 'xterm.css'), join(out, 'xterm.css'));
for (const f of ['morvikx.js', 'morvikx.wasm', 'morvik.js', 'morvik.wasm']) {
  copyFileSync(join(modules, f), join(out, f));
}
// The guide, its headings with the ids its own links name. A code block
// wider than the screen scrolls sideways (its lines are not wrapped: a
// line end ends an expression), so each block takes the focus, and the
// arrow keys scroll it.
const guide = new Marked(gfmHeadingId()).parse(readFileSync(join(top, 'docs', 'language.md'), 'utf8'))
  .replace(/<pre>/g, '<pre tabindex="0">');
writeFileSync(join(out, 'guide.html'), `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>The morvik language guide</title>
<link rel="icon" href="data:,">
<link rel="stylesheet" href="style.css">
</head>
<body class="guide">
<main>
${guide}
</main>
</body>
</html>
`);
console.log(`playground in ${out}`);
