#!/bin/sh
# Files and the console when the process starts without a standard
# descriptor, when a file or the console cannot take what is written, and
# when the process ends with data that could not be written out. Each
# case runs one program of DIR in a scratch directory and checks its
# console output, its exit status and the files it left.
#   run.sh INTERPRETER PROFILE DIR SCRATCH FAILREAD
# FAILREAD is the library that makes a file's read fail part-way.
set -u
bin=$1 profile=$2 dir=$3 scratch=$4 failread=$5
fail=0

fresh() {
  rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 2
}

# The program's console output after the banner, carriage returns dropped.
said() { tail -n +5 console.txt | tr -d '\r'; }

expect() {
  what=$1 got=$2 want=$3
  [ "$got" = "$want" ] || { echo "$what: got '$got', expected '$want'"; fail=1; }
}

# pick LNX PC: the expectation of this build
pick() { if [ "$profile" = pc ]; then echo "$2"; else echo "$1"; fi; }

# A limit of KIB KiB (16 unless given) on the files the interpreter
# writes, as a full disk would set; the limit's unit is 512 bytes in
# dash, 1024 in bash.
limit() {
  kib=${1:-16}
  trap '' XFSZ
  ulimit -f $((kib * 2))
  head -c 20000 /dev/zero >probe 2>/dev/null
  [ "$(wc -c <probe)" = $((kib * 1024)) ] || ulimit -f "$kib"
  rm -f probe
}

fresh
"$bin" "$dir/closed_out.ipl" >&-
expect "closed standard output: status" $? 0
expect "closed standard output: out.txt" "$(wc -c <out.txt)" 200

fresh
printf 'secret\n' >data.txt
"$bin" "$dir/closed_in.ipl" <&- >console.txt
expect "closed standard input: status" $? 0
# The PC build's key read writes the key back: Ctrl-Z, DOS's end of file.
expect "closed standard input: output" "$(said)" "$(pick '0 -1 7' "$(printf '0 \03226 7')")"

fresh
(limit; exec "$bin" "$dir/full.ipl" >console.txt 2>stderr.txt)
expect "full file: status" $? 0
expect "full file: results" "$(said)" "$(pick '10000 6384 0 -1' '10000 0 0 0')"
expect "full file: size" "$(wc -c <full.txt)" 16384

# The Linux build keeps small writes in a buffer: the data it could not
# write out shows at the end. The PC build writes each one at once.
fresh
(limit; exec "$bin" "$dir/unclosed.ipl" >console.txt 2>stderr.txt)
expect "unclosed file: status" $? "$(pick 1 0)"
expect "unclosed file: size" "$(wc -c <big.txt)" 16384
expect "unclosed file: report" "$(cut -d: -f1 stderr.txt)" "$(pick "Can't write file big.txt" '')"
# The same in run mode, whose runner leaves the program's files to the
# end of the process.
fresh
(limit; exec "$bin" -r "$dir/unclosed.ipl" >console.txt 2>stderr.txt)
expect "-r, unclosed file: status" $? "$(pick 1 0)"
expect "-r, unclosed file: size" "$(wc -c <big.txt)" 16384
expect "-r, unclosed file: report" "$(cut -d: -f1 stderr.txt)" "$(pick "Can't write file big.txt" '')"

# The shell's run closes the files the program left open and says when
# one of them lost data.
fresh
(limit; printf 'load %s\nrun\nquit\n' "$dir/left_open.ipl" | exec "$bin" >console.txt 2>stderr.txt)
expect "shell, unclosed file: status" $? 0
expect "shell, unclosed file: size" "$(wc -c <big.txt)" 16384
expect "shell, unclosed file: report" "$(said | grep -c 'a file the run left open lost data')" "$(pick 1 0)"

# The shell's save of a text that the disk cannot take (8 KiB, the text
# 10 200 bytes) says so and leaves the file it was to replace as it was,
# with no copy beside it. A save that fits keeps the file's permissions:
# it writes the file, not a new one in its place.
fresh
yes '/* a line of the text, too long for the disk that takes it' | head -n 170 >big.mv
printf 'old text\n' >prog.mv
chmod 750 prog.mv
(limit 8; printf 'load big.mv\nsave prog.mv\nquit\n' | exec "$bin" >console.txt 2>stderr.txt)
expect "save on a full disk: status" $? 0
expect "save on a full disk: report" "$(said | sed -n 3p)" '> cannot write prog.mv.tmp, so prog.mv is as it was'
printf 'old text\n' | cmp -s - prog.mv || { echo "save on a full disk: prog.mv lost its bytes"; fail=1; }
expect "save on a full disk: files left" "$(ls)" "$(printf 'big.mv\nconsole.txt\nprog.mv\nstderr.txt')"
printf 'load big.mv\nsave prog.mv\nquit\n' | "$bin" >console.txt 2>stderr.txt
expect "save with room: report" "$(said | sed -n 3p)" '> 170 lines saved'
cmp -s big.mv prog.mv || { echo "save with room: prog.mv is not the text"; fail=1; }
expect "save with room: permissions" "$(stat -c %a prog.mv)" 750
# A file of the copy's name is left alone: the next free name serves,
# and when there is none, nothing is written.
: >prog.mv.tmp
printf 'load big.mv\ninsert\nnew\n.\nsave prog.mv\nquit\n' | "$bin" >console.txt 2>stderr.txt
expect "save with prog.mv.tmp there: report" "$(said | sed -n 3p)" '> > 171 lines saved'
expect "save with prog.mv.tmp there: files" "$(ls prog.mv*)" "$(printf 'prog.mv\nprog.mv.tmp')"
expect "save with prog.mv.tmp there: sizes" "$(wc -c <prog.mv) $(wc -c <prog.mv.tmp)" "10034 0"
for i in 1 2 3 4 5 6 7 8 9; do : >prog.mv.tmp$i; done
printf 'load big.mv\nsave prog.mv\nquit\n' | "$bin" >console.txt 2>stderr.txt
expect "save with no free name: report" "$(said | sed -n 3p)" '> cannot save: prog.mv.tmp to prog.mv.tmp9 are in the way'
expect "save with no free name: prog.mv" "$(wc -c <prog.mv)" 10034

# Where no copy can be made beside the file (a file the user may write
# in a directory the user may not), the save writes the file in place.
# Root may write any directory, so as root the shell runs as nobody.
unprivileged() {
  if [ "$(id -u)" = 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; else "$@"; fi
}
mkdir locked && printf 'old text\n' >locked/prog.mv && chmod 666 locked/prog.mv && chmod 555 locked
printf 'load big.mv\nsave locked/prog.mv\nquit\n' | unprivileged "$bin" >console.txt 2>stderr.txt
expect "save with no room for a copy: report" "$(said | sed -n 3p)" '> 170 lines saved'
cmp -s big.mv locked/prog.mv || { echo "save with no room for a copy: prog.mv is not the text"; fail=1; }
expect "save with no room for a copy: files" "$(ls locked)" prog.mv
chmod 755 locked

# A load whose read fails says so. When nothing was read the text is as
# it was, and so is the file that save writes.
fresh
printf 'old text\n' >prog.mv
printf 'load prog.mv\nload /proc/self/mem\nlist\nsave\nquit\n' | "$bin" >console.txt 2>stderr.txt
expect "load of a file that cannot be read" "$(said | sed -n 3,5p)" \
  "$(printf '> cannot read /proc/self/mem\n>    1  old text\n> 1 line saved')"
expect "load of a file that cannot be read: prog.mv" "$(cat prog.mv)" 'old text'
# A read that fails part-way, after 1000 bytes of big.mv (17 lines, the
# last cut), leaves that part and no file name: save must name one.
yes '/* a line of the text, too long for the disk that takes it' | head -n 170 >big.mv
printf 'load prog.mv\nload big.mv\nlist 17\nsave\nquit\n' |
  FAILREAD_NAME=big.mv FAILREAD_AFTER=1000 LD_PRELOAD=$failread \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" "$bin" >console.txt 2>stderr.txt
expect "load that fails part-way" "$(said | sed -n 3,5p)" \
  "$(printf '> cannot read all of big.mv: 17 lines read\n>   17  %s\n> save needs a file name' \
    "$(head -c 1000 big.mv | sed -n 17p)")"
expect "load that fails part-way: prog.mv" "$(cat prog.mv)" 'old text'
# A load too big for the text empties it and forgets the file name too,
# so a bare save cannot write the empty text over the file loaded before.
printf 'load prog.mv\nload /dev/zero\nsave\nquit\n' | "$bin" >console.txt 2>stderr.txt
expect "load too big, then save" "$(said | sed -n 3,4p | sed 's/holds [0-9]* bytes/holds N bytes/')" \
  "$(printf '> too big: the text holds N bytes\n> save needs a file name')"
expect "load too big, then save: prog.mv" "$(cat prog.mv)" 'old text'

# A console read that fails (a directory as standard input) reads as the
# end of the input, so the shell leaves. The Linux build says so at the
# end, status 1; DOS's key reads tell no failure.
fresh
"$bin" <. >console.txt 2>stderr.txt
expect "console reading a directory: status" $? "$(pick 1 0)"
expect "console reading a directory: report" "$(tr -d '\r' <stderr.txt)" \
  "$(pick "Can't read standard input: Is a directory" '')"

# Service 1 tells the Linux build's program of each byte it could not
# write; DOS's direct output tells nothing.
if [ "$profile" = lnx ]; then
  fresh
  "$bin" "$dir/devfull.ipl" >/dev/full
  expect "console on /dev/full: status" $? 0
  expect "console on /dev/full: failed writes" "$(wc -c <fails.txt)" 1000
fi

# Console text that was lost is a failure in both builds, said on
# standard error, with and without the run mode's program.
fresh
"$bin" "$dir/console_full.ipl" >/dev/full 2>stderr.txt
expect "console text on /dev/full: status" $? 1
expect "console text on /dev/full: report" "$(tr -d '\r' <stderr.txt)" \
  "Can't write standard output: No space left on device"
fresh
"$bin" -r "$dir/console_full.ipl" >/dev/full 2>stderr.txt
expect "-r, console text on /dev/full: status" $? 1
expect "-r, console text on /dev/full: report" "$(tr -d '\r' <stderr.txt)" \
  "Can't write standard output: No space left on device"
exit $fail
