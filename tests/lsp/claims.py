#!/usr/bin/env python3
"""The check against a run of the same program, on the examples, the
program tests and programs made from the examples by small changes:
  - a program whose run ends without an error gets no error from the check;
  - an error the check reports at a place where the run stops has the
    run's code, and a link error (any code but 21) is the run's error.
python3 claims.py INTERPRETER SOURCE_DIR SCRATCH [MUTANTS_PER_EXAMPLE]"""
import glob
import os
import random
import re
import shutil
import subprocess
import sys

bin_, src, scratch = sys.argv[1:4]
per_example = int(sys.argv[4]) if len(sys.argv) > 4 else 12
shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)
error_re = re.compile(rb":(\d+):(\d+): error (\d+):")
call_re = re.compile(rb":(\d+):(\d+): error 21: .*?(?:the call at (\d+):(\d+))?$", re.M)
step_re = re.compile(rb"^(?:dbg> )?\s*(\d+)  .*\n(?:dbg> )?( *)\^", re.M)
failures = []
counts = {"programs": 0, "ran": 0, "checked errors": 0, "compared": 0}


def errors(stderr):
    return [tuple(int(x) for x in m.groups()) for m in error_re.finditer(stderr)]


def judge(name, text):
    path = os.path.join(scratch, "p.mv")
    with open(path, "wb") as f:
        f.write(text)
    check = subprocess.run([bin_, "--check", path], cwd=scratch, capture_output=True, timeout=30)
    found = errors(check.stderr)
    if (check.returncode == 1) != bool(found) and b"too big" not in check.stderr:
        failures.append("%s: status %d with %s" % (name, check.returncode, check.stderr[:200]))
    counts["programs"] += 1
    counts["checked errors"] += len(found)
    # The statements the run reaches, stepped one at a time in the debugger.
    try:
        steps = subprocess.run([bin_, "-d", path], cwd=scratch, input=b"\n" * 30000, capture_output=True,
                               timeout=10)
    except subprocess.TimeoutExpired:
        return
    stepped = {(int(m.group(1)), len(m.group(2)) - 5) for m in step_re.finditer(steps.stdout + steps.stderr)}
    lines = text.split(b"\n")

    def reached(line, column):
        # The statement that holds the call: the last one reached on its
        # line before it, with no keyword or block between that could
        # leave the call out.
        starts = [c for l, c in stepped if l == line and c <= column]
        if not starts:
            return False
        between = lines[line - 1][max(starts) - 1:column - 1]
        return not re.search(rb"\b(if|else|while|for)\b|\[", between[1:])

    try:
        run = subprocess.run([bin_, "-r", path], cwd=scratch, stdin=subprocess.DEVNULL, capture_output=True,
                             timeout=2)
    except subprocess.TimeoutExpired:
        return
    counts["ran"] += 1
    ran = errors(run.stderr)
    if not ran:
        for m in call_re.finditer(check.stderr):
            line, column = (int(m.group(3)), int(m.group(4))) if m.group(3) else (int(m.group(1)), int(m.group(2)))
            if run.returncode == 0 and reached(line, column):
                failures.append("%s: the call at %d:%d runs without an error, the check says error 21" %
                                (name, line, column))
        links = [e for e in found if e[2] != 21]
        if run.returncode == 0 and links:
            failures.append("%s: runs without an error, the check says %s" % (name, links))
        return
    line, column, code = ran[0]
    for fl, fc, fcode in found:
        if (fl, fc) == (line, column):
            counts["compared"] += 1
            if fcode != code:
                failures.append("%s: the run stops at %d:%d with %d, the check says %d" %
                                (name, line, column, code, fcode))
    links = [e for e in found if e[2] != 21]
    if links and links[0] != ran[0]:
        failures.append("%s: the check's link error %s, the run's error %s" % (name, links[0], ran[0]))


def mutants(text, rng, n):
    """Small changes of the kinds a typing slip makes."""
    out = []
    names = sorted(set(re.findall(rb"[A-Za-z_][A-Za-z0-9_]*", text)))
    for _ in range(n):
        t = bytearray(text)
        kind = rng.randrange(6)
        if kind == 0 and len(t) > 1:  # a byte lost
            del t[rng.randrange(len(t))]
        elif kind == 1:  # an argument more in some call
            spots = [m.start() for m in re.finditer(rb"\w\)", text)]
            if spots:
                p = rng.choice(spots) + 1
                t[p:p] = b", 1"
        elif kind == 2:  # an argument less
            spots = [m.start() for m in re.finditer(rb", ?\w+\)", text)]
            if spots:
                p = rng.choice(spots)
                q = t.index(b")", p)
                del t[p:q]
        elif kind == 3 and names:  # a name misspelt
            name = rng.choice(names)
            spots = [m.start() for m in re.finditer(rb"\b" + re.escape(name) + rb"\b", text)]
            p = rng.choice(spots)
            t[p:p + len(name)] = name + b"x"
        elif kind == 4:  # a bracket or a parenthesis lost
            spots = [i for i, c in enumerate(text) if c in b"[]()"]
            if spots:
                del t[rng.choice(spots)]
        else:  # a line doubled
            lines = bytes(t).split(b"\n")
            i = rng.randrange(len(lines))
            lines.insert(i, lines[i])
            t = bytearray(b"\n".join(lines))
        out.append(bytes(t))
    return out


rng = random.Random(27)
examples = sorted(glob.glob(os.path.join(src, "examples", "*.mv")))
for path in examples + sorted(glob.glob(os.path.join(src, "tests", "programs", "*.ipl"))):
    with open(path, "rb") as f:
        text = f.read()
    judge(os.path.basename(path), text)
    if path in examples:
        for i, m in enumerate(mutants(text, rng, per_example)):
            judge("%s mutant %d" % (os.path.basename(path), i), m)

for f in failures:
    print("FAIL:", f)
print(", ".join("%s %d" % kv for kv in counts.items()))
sys.exit(1 if failures else 0)
