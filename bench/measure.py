"""Times the benchmarks of bench/ under every interpreter and prints the
results as Markdown: median CPU seconds, the ratio of each to morvikx, the
median wall-clock seconds, the peak memory of morvikx and morvik, and
whether the checksums agree.

Started by bench/run, which installs the interpreters and builds morvik.
Each benchmark runs --runs times; within a round the interpreters take
turns in an order that rotates from round to round, so that a slow spell
of the machine does not fall on one of them alone. Exits 1 when a program
fails or a checksum disagrees.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

BENCHMARKS = ["sieve", "fib", "loops", "strings", "calls"]

# Results known without running anything: 1899 primes below 16384 of the
# form 2i + 3, ten passes; the 24th Fibonacci number.
KNOWN = {"sieve": 18990, "fib": 46368}

INTERPRETERS = ["morvikx", "morvik", "C", "Lua", "Python", "bwbasic"]

# morvik's int has 16 bits: its checksum is compared modulo 2 to the 16th.
WIDTH = {"morvik": 1 << 16}

NUMBER = re.compile(r"^\s*(-?\d+)\s*$")


# The column of morvikx from the build given with --baseline.
BASELINE = "morvikx baseline"


def command(interp, bench, build, cdir, baseline=None):
    """The command line that runs one benchmark under one interpreter."""
    if interp == BASELINE:
        return [os.path.join(baseline, "morvikx"), os.path.join(HERE, "morvik", bench + ".ipl")]
    if interp in ("morvikx", "morvik"):
        return [os.path.join(build, interp), os.path.join(HERE, "morvik", bench + ".ipl")]
    if interp == "C":
        return [os.path.join(cdir, bench)]
    if interp == "Lua":
        return ["lua5.4", os.path.join(HERE, "lua", bench + ".lua")]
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


def first_line(cmd):
    try:
        proc = subprocess.run(cmd, capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=10)
    except (OSError, subprocess.TimeoutExpired):
        return "?"
    lines = (proc.stdout + proc.stderr).strip().splitlines()
    return lines[0].strip() if lines else "?"


def machine():
    model, cores = "?", os.cpu_count()
    try:
        for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
            if line.startswith("Model name:"):
                model = line.split(":", 1)[1].strip()
    except OSError:
        pass
    bw = "?"
    try:
        banner = subprocess.run(["bwbasic", os.devnull], capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=10).stdout
        m = re.search(r"version\s+(\S+(?:\s+patch level\s+\S+)?)", banner)
        bw = m.group(1) if m else "?"
    except (OSError, subprocess.TimeoutExpired):
        pass
    return [
        f"machine: {model}, {cores} cores",
        f"gcc: {first_line(['gcc', '--version'])}",
        f"Lua: {first_line(['lua5.4', '-v'])}",
        f"Python: {first_line(['/usr/bin/python3', '--version'])}",
        f"bwbasic: {bw}",
    ]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(HERE), "build"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--only", default=",".join(BENCHMARKS), help="benchmarks, comma-separated")
    ap.add_argument("--interp", default=",".join(INTERPRETERS),
                    help="interpreters, comma-separated (morvikx is always run)")
    ap.add_argument("--baseline", help="a build directory whose morvikx runs as one more column, "
                    "to compare two versions in one run")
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

    cdir = tempfile.mkdtemp(prefix="morvik-bench-")
    scratch = tempfile.mkdtemp(prefix="morvik-bench-run-")
    failed = False
    times = {(b, i): [] for b in benches for i in interps}
    walls = {(b, i): [] for b in benches for i in interps}
    peak = {}
    sums = {}
    try:
        if "C" in interps:
            compile_c(benches, cdir)
        for bench in benches:
            for r in range(args.runs):
                k = r % len(interps)
                for interp in interps[k:] + interps[:k]:
                    cmd = command(interp, bench, args.build, cdir, args.baseline)
                    seconds, wall, status, text = run_once(cmd, scratch)
                    if status != 0:
                        print(f"bench: {bench} under {interp} exited with {status}", file=sys.stderr)
                        failed = True
                    times[(bench, interp)].append(seconds)
                    walls[(bench, interp)].append(wall)
                    value = checksum(text)
                    if sums.setdefault((bench, interp), value) != value:
                        print(f"bench: {bench} under {interp} printed {value}, before {sums[(bench, interp)]}",
                              file=sys.stderr)
                        failed = True
                print(f"bench: {bench} round {r + 1} of {args.runs} done", file=sys.stderr)
            for interp in ("morvikx", "morvik"):
                if interp in interps:
                    peak[(bench, interp)] = peak_kib(command(interp, bench, args.build, cdir), scratch)
    finally:
        shutil.rmtree(cdir, ignore_errors=True)
        shutil.rmtree(scratch, ignore_errors=True)

    for line in machine():
        print(line + "  ")
    print(f"runs: {args.runs} of each benchmark under each interpreter; median CPU seconds (user and "
          "system) of the whole process, and in brackets the ratio to morvikx (above 1: slower than "
          "morvikx)")
    print()
    print("| benchmark | checksum | " + " | ".join(interps) + " |")
    print("|---|---|" + "---|" * len(interps))
    medians = {key: statistics.median(v) for key, v in times.items()}
    for bench in benches:
        reference = KNOWN.get(bench, sums.get((bench, "C"), sums.get((bench, "morvikx"))))
        notes = []
        for interp in interps:
            value = sums.get((bench, interp))
            if not agrees(interp, value, reference):
                print(f"bench: {bench} under {interp} printed {value}, expected {reference}", file=sys.stderr)
                failed = True
                notes.append(f"{interp} {value}")
            elif value != reference:
                notes.append(f"{interp} {value} (mod 2^16)")
        cells = []
        base = medians[(bench, "morvikx")]
        for interp in interps:
            m = medians[(bench, interp)]
            cells.append(f"{m:.3f} ({m / base:.2f})")
        check = f"{reference}" + ("; " + ", ".join(notes) if notes else "")
        print(f"| {bench} | {check} | " + " | ".join(cells) + " |")

    print()
    print("| median wall-clock seconds | " + " | ".join(interps) + " |")
    print("|---|" + "---|" * len(interps))
    for bench in benches:
        print(f"| {bench} | " + " | ".join(f"{statistics.median(walls[(bench, i)]):.3f}" for i in interps) + " |")

    mem = [i for i in ("morvikx", "morvik") if i in interps]
    if mem:
        print()
        print("| peak memory, MiB | " + " | ".join(benches) + " |")
        print("|---|" + "---|" * len(benches))
        for interp in mem:
            print(f"| {interp} | " + " | ".join(f"{peak[(b, interp)] / 1024:.1f}" for b in benches) + " |")

    print()
    if "bwbasic" in interps:
        worst = min(medians[(b, "bwbasic")] / medians[(b, "morvikx")] for b in benches)
        print(f"target bwbasic / morvikx >= 20 on every benchmark: lowest {worst:.1f}, "
              + ("met" if worst >= 20 else "not met") + "  ")
    if "Python" in interps:
        for bench in ("sieve", "fib"):
            if bench in benches:
                ratio = medians[(bench, "morvikx")] / medians[(bench, "Python")]
                print(f"target morvikx / Python <= 2 on {bench}: {ratio:.2f}, "
                      + ("met" if ratio <= 2 else "not met") + "  ")
    if failed:
        print("checksums or exit statuses disagree: see above", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
