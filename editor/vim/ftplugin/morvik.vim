" morvik program texts: :make checks the file without running it
" (morvikx --check) and lists its errors and warnings in the quickfix list.
if exists("b:did_ftplugin")
  finish
endif
let b:did_ftplugin = 1
setlocal commentstring=/*\ %s
setlocal makeprg=morvikx\ --check\ %:S
setlocal errorformat=%f:%l:%c:\ error\ %n:\ %m,%f:%l:%c:\ %tarning:\ %m,%f:%l:%c:\ %trror:\ %m
let b:undo_ftplugin = "setlocal commentstring< makeprg< errorformat<"
