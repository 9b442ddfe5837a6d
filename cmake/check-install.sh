#!/bin/sh
# Installs the build into a staging directory as a packager would
# (prefix /usr, DESTDIR the stage), checks that every file is where it
# belongs, and runs an installed example through each installed shell.
#   check-install.sh BUILD_DIR STAGE
set -u
build=$1 stage=$2
rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null || exit 1
root=$stage/usr

fail=0
for f in bin/morvikx bin/morvik bin/guessim; do
  [ -x "$root/$f" ] || { echo "missing program $f"; fail=1; }
done
for f in share/morvik/morvikx.ipl share/morvik/morvik.ipl share/morvik/morvikxr.ipl share/morvik/morvikr.ipl \
         share/man/man1/morvikx.1 share/man/man1/morvik.1 share/man/man1/guessim.1 \
         share/doc/morvik/language.md share/doc/morvik/limits.md share/doc/morvik/performance.md share/doc/morvik/README.md share/doc/morvik/LICENSE \
         share/vim/vimfiles/syntax/morvik.vim share/vim/vimfiles/ftdetect/morvik.vim \
         share/vim/vimfiles/ftplugin/morvik.vim share/vim/vimfiles/lua/morvik/lsp.lua; do
  [ -f "$root/$f" ] || { echo "missing file $f"; fail=1; }
done
for e in hello sieve fib hanoi queens guess copy wc words colsum; do
  [ -f "$root/share/morvik/examples/$e.mv" ] || { echo "missing example $e.mv"; fail=1; }
done

# The installed shells find the installed examples.
share=$root/share/morvik
for pair in morvikx:morvikx.ipl morvik:morvik.ipl; do
  bin=${pair%%:*} ipl=${pair#*:}
  got=$(printf 'load %s\nrun\nquit\n' "$share/examples/hello.mv" | "$root/bin/$bin" "$share/$ipl")
  case $got in
    *"Hello, world."*) ;;
    *) echo "$bin did not run hello.mv from the installed tree:"; echo "$got"; fail=1 ;;
  esac
done
# Started elsewhere with no IPL argument, or in run mode, each finds its
# IPL file under share/morvik.
mkdir -p "$stage/elsewhere"
for bin in morvikx morvik; do
  got=$(cd "$stage/elsewhere" && echo quit | "$root/bin/$bin")
  case $got in
    *"Type help for the commands."*) ;;
    *) echo "$bin started elsewhere found no IPL file:"; echo "$got"; fail=1 ;;
  esac
  got=$(cd "$stage/elsewhere" && "$root/bin/$bin" -r "$share/examples/hello.mv")
  case $got in
    "Hello, world."*) ;;
    *) echo "$bin -r did not run hello.mv from elsewhere:"; echo "$got"; fail=1 ;;
  esac
done
exit $fail
