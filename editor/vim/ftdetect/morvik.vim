" morvik program texts: the examples (.mv) and the start-up programs (.ipl).
" Set, not offered: Vim takes .mv for another language of its own.
autocmd BufRead,BufNewFile *.mv,*.ipl set filetype=morvik
