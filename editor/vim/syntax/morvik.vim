" Vim syntax file for morvik program texts.
" A comment runs from /* to the end of its line; a string may span lines
" and has no escapes; a name that begins with M and ends with C is a
" machine call.
if exists("b:current_syntax")
  finish
endif

" Later items win where two start at the same place: comments come last.
syn match   morvikOperator    "==\|!=\|<=\|>=\|++\|--\|[-+*/%=<>!]"
syn match   morvikBlock       "[][]"
syn keyword morvikStatement   if else while for return break
syn keyword morvikType        int char
syn keyword morvikLibrary     endlibrary
syn match   morvikMachineCall "\<M\w*C\>"
syn match   morvikNumber      "\<\d\+\>"
syn region  morvikString      start=+"+ end=+"+
syn region  morvikChar        start=+'+ end=+'+ oneline
syn keyword morvikTodo        contained TODO FIXME XXX
syn match   morvikComment     "/\*.*$" contains=morvikTodo

hi def link morvikStatement   Statement
hi def link morvikType        Type
hi def link morvikLibrary     PreProc
hi def link morvikMachineCall Special
hi def link morvikNumber      Number
hi def link morvikString      String
hi def link morvikChar        Character
hi def link morvikComment     Comment
hi def link morvikTodo        Todo
hi def link morvikBlock       Delimiter
hi def link morvikOperator    Operator

let b:current_syntax = "morvik"
