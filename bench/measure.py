"""Measures the benchmarks of bench/ under every interpreter and prints the
results as Markdown, side by side from one run: the instructions each whole
process executes (valgrind --tool=callgrind), the median CPU seconds and
wall-clock seconds, the peak resident memory, the start-up of `morvikx -r`
and `morvik -r` on a hello program, whether the checksums agree, and the
targets, each as met or not met.

Started by bench/run, which installs the interpreters and builds morvik.
The instruction counts come first, several processes at a time (--jobs):
they do not depend on the machine's load. Then each benchmark runs --runs
times, one process at a time; within a round the interpreters take turns
in an order that rotates from round to round, so that a slow spell of the
machine does not fall on one of them alone. Exits 1 when a program fails
or a checksum disagrees.

With --check, each program runs once under each interpreter (several at a
time) and only the checksums are compared: the test of the suite that
holds the programs in the other languages to the same work.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

BENCHMARKS = ["sieve", "fib", "loops", "strings", "calls"]

# Results known without running anything: 1899 primes below 16384 of the
# form 2i + 3, a hundred passes; the 30th Fibonacci number.
KNOWN = {"sieve": 189900, "fib": 832040}

INTERPRETERS = ["morvikx", "morvik", "C", "Lua", "Python", "bwbasic"]

# bwbasic takes minutes on these workloads, and hours under valgrind: it
# runs only when --interp names it, and is never counted.
DEFAULT_INTERPRETERS = ["morvikx", "morvik", "C", "Lua", "Python"]
UNCOUNTED = {"bwbasic"}

# morvik's int has 16 bits: its checksum is compared modulo 2 to the 16th.
WIDTH = {"morvik": 1 << 16}

NUMBER = re.compile(r"^\s*(-?\d+)\s*$")

# The column of morvikx from the build given with --baseline.
BASELINE = "morvikx baseline"

# The start-up: the smallest program in run mode, which loads the standard
# library before it.
STARTUP = "start-up"
HELLO = os.path.join(ROOT, "examples", "hello.mv")
HELLO_TEXT = "Hello, world."
STARTERS = ["morvikx", BASELINE, "morvik"]
# A start-up takes a few milliseconds: it runs this many times as often as
# a benchmark.
STARTUP_ROUNDS = 4

# The targets. Each figure must stay below its limit.
FASTER_THAN_PYTHON = 1.0
LUA_LIMIT, LUA_BENCHES = 2.5, ("sieve", "loops")
PC_LIMIT = 1.1
PEAK_LIMIT_MIB = 16
STARTUP_LIMIT_MS = 6.0
STARTUP_SHARE = 0.05
BWBASIC_FACTOR = 20


def command(interp, bench, build, cdir, baseline=None):
    """The command line that runs one benchmark under one interpreter."""
    if bench == STARTUP:
        binary = os.path.join(baseline, "morvikx") if interp == BASELINE else os.path.join(build, interp)
        return [binary, "-r", HELLO]
    if interp == BASELINE:
        return [os.path.join(baseline, "morvikx"), os.path.join(HERE, "morvik", bench + ".ipl")]
    if interp in ("morvikx", "morvik"):
        return [os.path.join(build, interp), os.path.join(HERE, "morvik", bench + ".ipl")]
    if interp == "C":
        return [os.path.join(cdir, bench)]
    if interp == "Lua":
        return ["/usr/bin/lua5.4", os.path.join(HERE, "lua", bench + ".lua")]
    if interp == "Python":
        return ["/usr/bin/python3", os.path.join(HERE, "python", bench + ".py")]
    return ["bwbasic", os.path.join(HERE, "basic", bench + ".bas")]


def compile_c(benches, cdir):
    for bench in benches:
        src = os.path.join(HERE, "c", bench + ".c")
        subprocess.run(["gcc", "-O2", "-o", os.path.join(cdir, bench), src], check=True)


def run_once(cmd, cwd):
    """Runs cmd; returns (CPU seconds, wall-clock seconds, exit status,
    stdout). The CPU time (user and system) of the process is what the
    table shows: on a machine shared with other work it varies far less
    than the wall-clock time."""
    with tempfile.TemporaryFile() as out:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        text = out.read().decode("latin-1")
    return usage.ru_utime + usage.ru_stime, wall, proc.returncode, text


def count_instructions(cmd, cwd):
    """Runs cmd under callgrind; returns (instructions of the whole process,
    exit status, stdout), the count None when valgrind reported none."""
    with tempfile.TemporaryDirectory(dir=cwd) as tmp:
        log = os.path.join(tmp, "log")
        proc = subprocess.run(["valgrind", "--tool=callgrind", f"--log-file={log}",
                               f"--callgrind-out-file={os.path.join(tmp, 'out')}"] + cmd,
                              cwd=tmp, stdin=subprocess.DEVNULL, capture_output=True)
        with open(log, encoding="latin-1") as f:
            m = re.search(r"Collected : (\d+)", f.read())
    return (int(m.group(1)) if m else None), proc.returncode, proc.stdout.decode("latin-1")


def peak_kib(cmd, cwd):
    """The peak resident memory of one run of cmd, in KiB, as /usr/bin/time
    reports it. A separate, untimed run: the kernel counts a child's memory
    from before its exec, so the child of a small program has to do it."""
    with tempfile.NamedTemporaryFile(mode="r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + cmd, cwd=cwd,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=600)
        lines = report.read().split()
    return int(lines[-1]) if lines else 0


def checksum(text):
    """The last line of the output that is a number alone."""
    for line in reversed(text.replace("\r", "").split("\n")):
        m = NUMBER.match(line)
        if m:
            return int(m.group(1))
    return None


def agrees(interp, value, reference):
    if value is None or reference is None:
        return False
    if interp in WIDTH:
        return (value - reference) % WIDTH[interp] == 0
    return value == reference


class Results:
    """What the runs printed, and every disagreement, as they come in."""

    def __init__(self):
        self.sums = {}
        self.failed = False

    def fail(self, message):
        print("bench: " + message, file=sys.stderr)
        self.failed = True

    def record(self, bench, interp, status, text):
        if status != 0:
            self.fail(f"{bench} under {interp} exited with {status}")
        if bench == STARTUP:
            if HELLO_TEXT not in text:
                self.fail(f"{STARTUP} under {interp} printed {text!r}")
            return
        value = checksum(text)
        if self.sums.setdefault((bench, interp), value) != value:
            self.fail(f"{bench} under {interp} printed {value}, before {self.sums[(bench, interp)]}")

    def reference(self, bench):
        return KNOWN.get(bench, self.sums.get((bench, "C"), self.sums.get((bench, "morvikx"))))

    def compare(self, bench, interps):
        """The checksum cell of bench's row; records a disagreement."""
        reference = self.reference(bench)
        notes = []
        for interp in interps:
            value = self.sums.get((bench, interp))
            if not agrees(interp, value, reference):
                self.fail(f"{bench} under {interp} printed {value}, expected {reference}")
                notes.append(f"{interp} {value}")
            elif value != reference:
                notes.append(f"{interp} {value} (mod 2^16)")
        return f"{reference}" + ("; " + ", ".join(notes) if notes else "")


def first_line(cmd):
    try:
        proc = subprocess.run(cmd, capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=10)
    except (OSError, subprocess.TimeoutExpired):
        return "?"
    lines = (proc.stdout + proc.stderr).strip().splitlines()
    return lines[0].strip() if lines else "?"


def machine(interps):
    model, cores = "?", os.cpu_count()
    try:
        for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
            if line.startswith("Model name:"):
                model = line.split(":", 1)[1].strip()
    except OSError:
        pass
    lines = [f"machine: {model}, {cores} cores, load {os.getloadavg()[0]:.1f}",
             f"gcc: {first_line(['gcc', '--version'])}",
             f"Lua: {first_line(['/usr/bin/lua5.4', '-v'])}",
             f"Python: {first_line(['/usr/bin/python3', '--version'])} (/usr/bin/python3)",
             f"valgrind: {first_line(['valgrind', '--version'])}"]
    if "bwbasic" in interps:
        bw = "?"
        try:
            banner = subprocess.run(["bwbasic", os.devnull], capture_output=True, text=True,
                                    stdin=subprocess.DEVNULL, timeout=10).stdout
            m = re.search(r"version\s+(\S+(?:\s+patch level\s+\S+)?)", banner)
            bw = m.group(1) if m else "?"
        except (OSError, subprocess.TimeoutExpired):
            pass
        lines.append(f"bwbasic: {bw}")
    return lines


def parallel(jobs, tasks, work):
    """Runs work(task) for every task, jobs at a time; returns the results
    in the tasks' order."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        return list(pool.map(work, tasks))


def check(args, benches, interps, cdir, scratch):
    """Runs each program once under each interpreter and compares the
    checksums; returns the exit status."""
    results = Results()
    tasks = [(b, i) for b in benches for i in interps]

    def work(task):
        bench, interp = task
        return run_once(command(interp, bench, args.build, cdir), scratch)

    for (bench, interp), (_, _, status, text) in zip(tasks, parallel(args.jobs, tasks, work)):
        results.record(bench, interp, status, text)
    for bench in benches:
        print(f"{bench}: {results.compare(bench, interps)}")
    return 1 if results.failed else 0


def mib(kib):
    return kib / 1024


def millions(n):
    return f"{n / 1e6:,.0f}" if n >= 1e7 else f"{n / 1e6:,.2f}"


def seconds(s):
    """Seconds to the millisecond, and to a tenth of one below 0.1 s."""
    return f"{s:.3f}" if s >= 0.1 else f"{s:.4f}"


def verdict(ok):
    return "met" if ok else "not met"


def table(rows, interps, figure, cell):
    """Markdown rows of figure[(row, interp)] with each one's ratio to
    morvikx's; a cell left empty where a figure is missing."""
    for row in rows:
        base = figure.get((row, "morvikx"))
        cells = []
        for interp in interps:
            value = figure.get((row, interp))
            if value is None:
                cells.append("")
            elif base:
                cells.append(f"{cell(value)} ({value / base:.2f})")
            else:
                cells.append(cell(value))
        yield f"| {row} | " + " | ".join(cells) + " |"


def ratio_targets(figures, benches, interps):
    """The targets that compare two interpreters, each in every figure
    measured: (text, met) pairs."""
    out = []

    def each(label, a, b, limit, rows, strict=False):
        for name, fig in figures:
            rs = [(r, fig[(r, a)] / fig[(r, b)]) for r in rows if fig.get((r, a)) and fig.get((r, b))]
            if not rs:
                continue
            ok = all(x < limit if strict else x <= limit for _, x in rs)
            shown = ", ".join(f"{r} {x:.2f}" for r, x in rs)
            out.append((f"{label}, {name}: {shown}", ok))

    if "Python" in interps:
        each(f"morvikx / Python below {FASTER_THAN_PYTHON:g} on every benchmark", "morvikx", "Python",
             FASTER_THAN_PYTHON, benches, strict=True)
    if "Lua" in interps:
        each(f"morvikx / Lua at most {LUA_LIMIT:g} on sieve and loops", "morvikx", "Lua", LUA_LIMIT,
             [b for b in benches if b in LUA_BENCHES])
    if "morvik" in interps:
        each(f"morvik / morvikx at most {PC_LIMIT:g} on every benchmark", "morvik", "morvikx", PC_LIMIT,
             benches)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--only", default=",".join(BENCHMARKS), help="benchmarks, comma-separated")
    ap.add_argument("--interp", default=",".join(DEFAULT_INTERPRETERS),
                    help="interpreters, comma-separated (morvikx is always run; "
                    "bwbasic only when named)")
    ap.add_argument("--baseline", help="a build directory whose morvikx runs as one more column, "
                    "to compare two versions in one run")
    ap.add_argument("--no-callgrind", action="store_true", help="leave out the instruction counts")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1),
                    help="processes at a time under callgrind and with --check")
    ap.add_argument("--check", action="store_true",
                    help="run each program once and compare the checksums only")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    benches = [b for b in args.only.split(",") if b]
    interps = ["morvikx"] + [i for i in args.interp.split(",") if i and i != "morvikx"]
    if args.baseline:
        args.baseline = os.path.abspath(args.baseline)
        interps.insert(1, BASELINE)
    for name in benches:
        if name not in BENCHMARKS:
            sys.exit(f"bench: no benchmark {name}")
    for name in interps:
        if name not in INTERPRETERS + [BASELINE]:
            sys.exit(f"bench: no interpreter {name}")
    if args.runs < 1 or args.jobs < 1:
        sys.exit("bench: --runs and --jobs take a number from 1")

    cdir = tempfile.mkdtemp(prefix="morvik-bench-")
    scratch = tempfile.mkdtemp(prefix="morvik-bench-run-")
    try:
        if "C" in interps:
            compile_c(benches, cdir)
        if args.check:
            return check(args, benches, interps, cdir, scratch)
        return measure(args, benches, interps, cdir, scratch)
    finally:
        shutil.rmtree(cdir, ignore_errors=True)
        shutil.rmtree(scratch, ignore_errors=True)


def measure(args, benches, interps, cdir, scratch):
    results = Results()
    starters = [i for i in STARTERS if i in interps]
    rows = benches + [STARTUP]
    pairs = [(b, i) for b in benches for i in interps] + [(STARTUP, i) for i in starters]

    def cmd(bench, interp):
        return command(interp, bench, args.build, cdir, args.baseline)

    counts = {}
    if not args.no_callgrind:
        counted = [(b, i) for b, i in pairs if i not in UNCOUNTED]
        print(f"bench: counting instructions of {len(counted)} runs, {args.jobs} at a time",
              file=sys.stderr)

        def work(pair):
            return count_instructions(cmd(*pair), scratch)

        for pair, (n, status, text) in zip(counted, parallel(args.jobs, counted, work)):
            results.record(*pair, status, text)
            if n is None:
                results.fail(f"callgrind counted nothing for {pair[0]} under {pair[1]}")
            else:
                counts[pair] = n

    times = {pair: [] for pair in pairs}
    walls = {pair: [] for pair in pairs}
    for bench in rows:
        runners = [i for i in interps if (bench, i) in times]
        rounds = args.runs * (STARTUP_ROUNDS if bench == STARTUP else 1)
        for r in range(rounds):
            k = r % len(runners)
            for interp in runners[k:] + runners[:k]:
                used, took, status, text = run_once(cmd(bench, interp), scratch)
                results.record(bench, interp, status, text)
                times[(bench, interp)].append(used)
                walls[(bench, interp)].append(took)
        print(f"bench: {bench}, {rounds} rounds done", file=sys.stderr)
    cpu = {pair: statistics.median(v) for pair, v in times.items()}
    wall = {pair: statistics.median(v) for pair, v in walls.items()}
    peak = {pair: peak_kib(cmd(*pair), scratch) for pair in pairs if pair[1] not in UNCOUNTED}

    for line in machine(interps):
        print(line + "  ")
    print(f"runs: {args.runs} of each benchmark under each interpreter for the times "
          f"({args.runs * STARTUP_ROUNDS} of the start-up); the figures "
          "are of the whole process, and in brackets is the ratio to morvikx (above 1: more than "
          "morvikx)")
    print()
    header = "| " + " | ".join(interps) + " |"
    rule = "|---|" + "---|" * len(interps)
    if counts:
        print("| instructions, millions " + header)
        print(rule)
        for line in table(rows, interps, counts, millions):
            print(line)
        print()
    print("| median CPU seconds " + header)
    print(rule)
    for line in table(rows, interps, cpu, seconds):
        print(line)
    print()
    print("| median wall-clock seconds " + header)
    print(rule)
    for line in table(rows, interps, wall, seconds):
        print(line)
    print()
    memory = [i for i in interps if i not in UNCOUNTED]
    print("| peak memory, MiB | " + " | ".join(memory) + " |")
    print("|---|" + "---|" * len(memory))
    for row in rows:
        print(f"| {row} | " + " | ".join(f"{mib(peak[(row, i)]):.1f}" if (row, i) in peak else ""
                                         for i in memory) + " |")
    print()
    print("| benchmark | checksum |")
    print("|---|---|")
    for bench in benches:
        print(f"| {bench} | {results.compare(bench, interps)} |")

    print()
    targets = ratio_targets([("instructions", counts), ("CPU", cpu)], benches, interps)
    starting = {i: wall[(STARTUP, i)] * 1000 for i in starters}
    targets.append((f"`morvikx -r` of a hello program at most {STARTUP_LIMIT_MS:g} ms: "
                    f"{starting['morvikx']:.2f} ms wall-clock, {cpu[(STARTUP, 'morvikx')] * 1000:.2f} ms CPU",
                    starting["morvikx"] <= STARTUP_LIMIT_MS))
    for name, fig in [("instructions", counts), ("CPU", cpu)]:
        if (STARTUP, "morvikx") not in fig:
            continue
        shares = [(b, fig[(STARTUP, "morvikx")] / fig[(b, "morvikx")]) for b in benches]
        worst = max(x for _, x in shares)
        targets.append((f"start-up under {STARTUP_SHARE:.0%} of morvikx's run, {name}: "
                        + ", ".join(f"{b} {x:.1%}" for b, x in shares), worst < STARTUP_SHARE))
    ours = [kib for (_, interp), kib in peak.items() if interp in ("morvikx", "morvik")]
    if ours:
        top = max(ours)
        targets.append((f"peak memory of morvikx and morvik at most {PEAK_LIMIT_MIB} MiB: "
                        f"highest {mib(top):.1f}", mib(top) <= PEAK_LIMIT_MIB))
    if "bwbasic" in interps:
        worst = min(cpu[(b, "bwbasic")] / cpu[(b, "morvikx")] for b in benches)
        targets.append((f"bwbasic / morvikx at least {BWBASIC_FACTOR} on every benchmark, CPU: "
                        f"lowest {worst:.1f}", worst >= BWBASIC_FACTOR))
    for text, ok in targets:
        print(f"target {text}: {verdict(ok)}  ")
    if results.failed:
        print("checksums or exit statuses disagree: see above", file=sys.stderr)
    return 1 if results.failed else 0


if __name__ == "__main__":
    sys.exit(main())
