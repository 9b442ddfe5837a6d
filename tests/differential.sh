#!/bin/sh
# The differential harness, bench/differential: a build against itself
# agrees; a candidate whose interpreters end with status 7 whenever their
# IPL text holds "while" is caught in both profiles, its first mismatch
# shrunk to a text that still holds the word, and a program without it
# not reported; a reference that prints the time after every run differs
# from itself, which is counted apart and is no mismatch.
#   differential.sh SOURCE-DIR BUILD-DIR SCRATCH
set -u
src=$1 build=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch/fake" "$scratch/noisy" || exit 2
fail=0

for bin in morvikx morvik; do
  cp "$build/$bin.ipl" "$build/${bin}r.ipl" "$scratch/fake/"
  cp "$build/$bin.ipl" "$build/${bin}r.ipl" "$scratch/noisy/"
  printf '#!/bin/sh
"%s" "$@"; status=$?; date +%%s%%N; exit $status
' \
    "$build/$bin" >"$scratch/noisy/$bin"
  chmod +x "$scratch/noisy/$bin"
  cat >"$scratch/fake/$bin" <<EOF
#!/bin/sh
"$build/$bin" "\$@"
status=\$?
eval "ipl=\\\${\$#}"
grep -q while "\$ipl" 2>/dev/null && exit 7
exit \$status
EOF
  chmod +x "$scratch/fake/$bin"
done

run() {
  "$src/bench/differential" --work "$scratch/work" --mutants 3 --jobs 4 \
    --only lang_loops,seed_hello "$@" >"$scratch/log" 2>&1
}

run --ref "$build" --cand "$build"
status=$?
if [ $status -ne 0 ] || ! grep -q "mismatches: 0" "$scratch/log"; then
  echo "a build against itself: status $status"; cat "$scratch/log"; fail=1
fi

run --ref "$build" --cand "$scratch/fake"
status=$?
[ $status -eq 1 ] || { echo "a faulty candidate: status $status, expected 1"; cat "$scratch/log"; fail=1; }
for profile in lnx pc; do
  found=$(grep -c "^MISMATCH $profile lang_loops .*: status differs" "$scratch/log")
  [ "$found" -ge 1 ] || { echo "$profile: no status mismatch for lang_loops"; fail=1; }
  d=$scratch/work/findings/$profile-lang_loops-original
  if [ ! -f "$d/lang_loops.ipl" ] || [ ! -x "$d/run.sh" ]; then
    echo "$profile: no reproducer in $d"; fail=1
  elif ! grep -q while "$d/lang_loops.ipl" || [ "$(wc -c <"$d/lang_loops.ipl")" -gt 20 ]; then
    echo "$profile: reproducer not shrunk to the word:"; cat "$d/lang_loops.ipl"; fail=1
  elif [ "$(cat "$d/cand.status")" != 7 ]; then
    echo "$profile: candidate status $(cat "$d/cand.status") saved, expected 7"; fail=1
  fi
done
if grep -q "^MISMATCH .* seed_hello " "$scratch/log"; then
  echo "seed_hello holds no while, yet was reported"; fail=1
fi
[ $fail -eq 0 ] || cat "$scratch/log"

run --ref "$scratch/noisy" --cand "$build"
status=$?
if [ $status -ne 0 ] || ! grep -q "mismatches: 0" "$scratch/log" ||
  ! grep -q "differed from itself in the reference build, not compared: 16 runs" "$scratch/log"; then
  echo "a reference that differs from itself: status $status"; cat "$scratch/log"; fail=1
fi
exit $fail
