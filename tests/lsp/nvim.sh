#!/bin/sh
# Neovim's own client against the language server, headless: the file's
# error comes as a diagnostic at its line and column, go to definition
# jumps to the function, a hover shows the library's comment. Skipped
# (77) without nvim.
#   nvim.sh INTERPRETER SOURCE SCRATCH
set -u
bin=$1 src=$2 scratch=$3
command -v nvim >/dev/null || { echo "nvim is not installed: skipped"; exit 77; }
rm -rf "$scratch" && mkdir -p "$scratch/home" && cd "$scratch" || exit 2
cat >prog.mv <<'PROG'
[ main() ]
/* twice(n): n and n again.
twice int n; [ return n + n ]
main [
  printnum(twice(1, 2));
  newline
]
PROG
cat >init.lua <<INIT
vim.opt.runtimepath:prepend('$src/editor/vim')
require('morvik.lsp').setup({ cmd = { '$bin', '--lsp' } })
INIT
cat >test.lua <<'TEST'
local function fail(msg)
  io.stderr:write('FAIL: ' .. msg .. '\n')
  vim.cmd('cquit 1')
end
local buf = vim.api.nvim_get_current_buf()
if vim.bo[buf].filetype ~= 'morvik' then fail('filetype ' .. vim.bo[buf].filetype) end
if not vim.wait(15000, function() return #vim.diagnostic.get(buf) > 0 end, 50) then fail('no diagnostic') end
local d = vim.diagnostic.get(buf)[1]
if d.lnum ~= 2 or d.col ~= 13 or d.severity ~= vim.diagnostic.severity.ERROR
   or not d.message:find('wrong number of arguments: twice takes 1', 1, true) then
  fail(string.format('diagnostic %d:%d %s %s', d.lnum, d.col, d.severity, d.message))
end
-- go to the definition of twice from its call
vim.api.nvim_win_set_cursor(0, { 5, 13 })
vim.lsp.buf.definition()
if not vim.wait(10000, function() return vim.api.nvim_win_get_cursor(0)[1] == 3 end, 50) then
  fail('no jump: at ' .. vim.inspect(vim.api.nvim_win_get_cursor(0)))
end
local at = vim.api.nvim_win_get_cursor(0)
if at[2] ~= 0 then fail('jumped to ' .. vim.inspect(at)) end
-- a hover of the library's printnum
vim.api.nvim_win_set_cursor(0, { 5, 4 })
local answers = vim.lsp.buf_request_sync(buf, 'textDocument/hover', vim.lsp.util.make_position_params(), 10000)
local text = ''
for _, a in pairs(answers or {}) do
  if a.result then text = text .. a.result.contents.value end
end
if not text:find('write the number n in decimal', 1, true) then fail('hover: ' .. text) end
io.stdout:write('nvim: diagnostic, definition and hover as expected\n')
vim.cmd('qall!')
TEST
HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home XDG_DATA_HOME=$scratch/home XDG_STATE_HOME=$scratch/home \
  timeout 60 nvim --headless -u init.lua -c 'luafile test.lua' prog.mv
