-- Neovim (0.7 on): starts the language server of morvik for every buffer
-- of filetype morvik and attaches it there: diagnostics from the check
-- as the text changes, go to definition, hover and completion through
-- Neovim's own client.
--   require('morvik.lsp').setup()                        -- morvikx --lsp
--   require('morvik.lsp').setup({ cmd = { 'morvik', '--lsp' } })  -- the PC build's rules
local M = {}

function M.setup(opts)
  opts = opts or {}
  local cmd = opts.cmd or { 'morvikx', '--lsp' }
  local client_id
  local group = vim.api.nvim_create_augroup('morvik_lsp', { clear = true })
  vim.api.nvim_create_autocmd('FileType', {
    group = group,
    pattern = 'morvik',
    callback = function(args)
      if not client_id or not vim.lsp.get_client_by_id(client_id) then
        client_id = vim.lsp.start_client({
          name = 'morvik',
          cmd = cmd,
          root_dir = vim.fn.getcwd(),
          on_attach = opts.on_attach,
        })
      end
      if client_id then
        vim.lsp.buf_attach_client(args.buf, client_id)
        -- Ctrl-X Ctrl-O completes from the server.
        vim.bo[args.buf].omnifunc = 'v:lua.vim.lsp.omnifunc'
      end
    end,
  })
end

return M
