#!/usr/bin/env python3
"""Every place the interpreter names a text position in, for the same
error: the top level's report, run mode (-r and -e), the shell's run,
--check and the language server. Each case is a program and the LINE and
COLUMN of its error in each build; every way of running it must say the
same. The language server counts from 0 and in UTF-16 units, which for
these texts are the Linux build's characters; its range of an undeclared
name is the name, and ends where the command line's place is.
    python3 places.py INTERPRETER PROFILE SCRATCH   (PROFILE: lnx or pc)"""
import json
import os
import re
import subprocess
import sys

server, profile, scratch = sys.argv[1:4]
os.makedirs(scratch, exist_ok=True)
os.chdir(scratch)
failures = []

# name, text, line, column in the Linux build, column in the PC build,
# whether the check finds it (an undeclared name; a syntax error it does
# not look for).
CASES = [
    ("a line's first name", b"[ main() ]\nmain [ int x;\ny = 1 ]\n", 3, 2, 2, True),
    ("after tabs", b"[ main() ]\nmain [\n\t\tint x; x = y + 1\n]\n", 3, 15, 15, True),
    ("after UTF-8 text", b'[ main() ]\nmain [\n  int x; x = "\xc3\xa9\xe2\x82\xac"; x = y + 1\n]\n', 3, 25, 28, True),
    ("after CR LF line ends", b"[ main() ]\r\nmain [\r\n  int x;\r\n  x = y + 1\r\n]\r\n", 4, 8, 8, True),
    # The program is read without its carriage returns.
    ("a CR within the line", b"[ main() ]\nmain [ int x;\r x = y ]\n", 2, 20, 20, True),
    ("last line without a line end", b'[ main() ]\nmain [ int x;\n  x = "\xc3\xa9"; x = y ]', 3, 17, 18, True),
    ("at a line's end", b"[ main() ]\nmain [ int x;\n  x = 1 +\n]\n", 3, 10, 10, False),
    ("at a line's end after UTF-8", b'[ main() ]\nmain [ int x; x = "\xc3\xa9" +\n]\n', 2, 24, 25, False),
]


def run(args, stdin=b""):
    p = subprocess.run([server] + args, input=stdin, capture_output=True, timeout=60)
    return p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def first_place(text, pattern):
    m = re.search(pattern, text)
    return (int(m.group(1)), int(m.group(2))) if m else None


def lsp_place(path, text):
    """The start of the first diagnostic the server publishes for the text."""
    p = subprocess.Popen([server, "--lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def send(message):
        body = json.dumps(message).encode()
        p.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        p.stdin.flush()

    def read():
        length = None
        while True:
            line = p.stdout.readline()
            if not line:
                return None
            line = line.strip()
            if not line:
                break
            name, _, value = line.partition(b":")
            if name.lower() == b"content-length":
                length = int(value)
        return json.loads(p.stdout.read(length))

    uri = "file://" + os.path.abspath(path)
    send({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}})
    send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
    send({"jsonrpc": "2.0", "method": "textDocument/didOpen",
          "params": {"textDocument": {"uri": uri, "languageId": "morvik", "version": 1,
                                      "text": text.decode("utf-8")}}})
    place = None
    while True:
        m = read()
        if m is None:
            break
        if m.get("method") == "textDocument/publishDiagnostics":
            d = m["params"]["diagnostics"]
            if d:
                end = d[0]["range"]["end"]
                place = (end["line"] + 1, end["character"] + 1)
            break
    p.stdin.close()
    p.kill()
    p.wait()
    return place


for name, text, line, lnx_column, pc_column, checked in CASES:
    want = (line, lnx_column if profile == "lnx" else pc_column)
    path = "case.mv"
    with open(path, "wb") as f:
        f.write(text)
    got = {}
    got["-r"] = first_place(run(["-r", path])[1], r"^case\.mv:(\d+):(\d+): error ")
    got["-e"] = first_place(run(["-e", text.decode("utf-8")])[1], r"^<command line>:(\d+):(\d+): error ")
    got["shell"] = first_place(run([], b"load case.mv\nrun\nquit\nquit\n")[0], r"error \d+ at line (\d+), column (\d+)")
    # Only the Linux build reports an error of the top level.
    if profile == "lnx":
        got["top level"] = first_place(run([path])[1], r"^case\.mv:(\d+):(\d+): error ")
    if checked:
        got["--check"] = first_place(run(["--check", path])[1], r"^case\.mv:(\d+):(\d+): ")
        # The server's unit is the protocol's, whichever build serves it.
        lsp_want = (line, lnx_column)
        lsp_got = lsp_place(path, text)
        if lsp_got != lsp_want:
            failures.append("%s, the language server: %s, want %s" % (name, lsp_got, lsp_want))
    for how, place in got.items():
        if place != want:
            failures.append("%s, %s: %s, want %s" % (name, how, place, want))

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
