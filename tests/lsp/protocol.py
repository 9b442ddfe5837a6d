#!/usr/bin/env python3
"""The language server's whole life cycle and its answers to bad input,
scripted over a pipe: python3 protocol.py INTERPRETER."""
import json
import subprocess
import sys

server = sys.argv[1]
failures = []


def expect(what, ok):
    if not ok:
        failures.append(what)


class Client:
    def __init__(self):
        self.p = subprocess.Popen([server, "--lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.next_id = 0

    def raw(self, data):
        self.p.stdin.write(data)
        self.p.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode()
        self.raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        return self.until(lambda m: m.get("id") == self.next_id)

    def read(self):
        length = None
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise EOFError("the server ended")
            line = line.strip()
            if not line:
                break
            name, _, value = line.partition(b":")
            if name.lower() == b"content-length":
                length = int(value)
        return json.loads(self.p.stdout.read(length))

    def until(self, match):
        while True:
            m = self.read()
            if match(m):
                return m

    def diagnostics(self, uri):
        return self.until(lambda m: m.get("method") == "textDocument/publishDiagnostics"
                          and m["params"]["uri"] == uri)["params"]["diagnostics"]


URI = "file:///work/prog.mv"
PROGRAM = """[ main() ]
/* twice(n): n and n again.
twice int n; [ return n + n ]
int total;
main [
  int i;
  total = twice(3);
  printnum(tota);
  newline
]
"""
doc = {"uri": URI}

c = Client()
# Before initialize a request is refused.
r = c.request("textDocument/documentSymbol", {"textDocument": doc})
expect("a request before initialize is refused", r.get("error", {}).get("code") == -32002)

r = c.request("initialize", {"processId": None, "rootUri": None, "capabilities": {}})
caps = r["result"]["capabilities"]
expect("capabilities", caps["textDocumentSync"]["change"] == 1 and caps["hoverProvider"]
       and caps["definitionProvider"] and caps["documentSymbolProvider"] and "completionProvider" in caps)
c.notify("initialized", {})

c.notify("textDocument/didOpen", {"textDocument": {"uri": URI, "languageId": "morvik", "version": 1,
                                                   "text": PROGRAM}})
d = c.diagnostics(URI)
expect("the undeclared name on open: %s" % d,
       len(d) == 1 and d[0]["severity"] == 2 and d[0]["range"]["start"] == {"line": 7, "character": 11}
       and d[0]["range"]["end"] == {"line": 7, "character": 15} and "tota" in d[0]["message"])

# Symbols: the functions and the global.
r = c.request("textDocument/documentSymbol", {"textDocument": doc})["result"]
expect("symbols %s" % r, sorted((s["name"], s["kind"]) for s in r) ==
       [("main", 12), ("total", 13), ("twice", 12)])

# Definition of a function, a global and a local, from a use of each.
def definition(line, character):
    r = c.request("textDocument/definition", {"textDocument": doc,
                                              "position": {"line": line, "character": character}})
    res = r["result"]
    return res and res["range"]["start"]


expect("definition of twice", definition(6, 11) == {"line": 2, "character": 0})
expect("definition of total", definition(6, 3) == {"line": 3, "character": 4})
expect("definition of a parameter", definition(2, 22) == {"line": 2, "character": 10})
expect("no definition of a library function", definition(7, 4) is None)

def hover(line, character):
    r = c.request("textDocument/hover", {"textDocument": doc, "position": {"line": line, "character": character}})
    return r["result"] and r["result"]["contents"]["value"]


h = hover(6, 11)
expect("hover of a program function: %r" % h, "twice int n;" in h and "n and n again" in h)
h = hover(7, 4)
expect("hover of a library function: %r" % h, "printnum int n;" in h and "write the number n in decimal" in h)
expect("hover on nothing", hover(4, 5) is None or "main" in hover(4, 1))

r = c.request("textDocument/completion", {"textDocument": doc, "position": {"line": 6, "character": 2}})["result"]
labels = {x["label"] for x in r}
expect("completion: locals, globals, functions, library, keywords",
       {"i", "total", "twice", "main", "printnum", "strlen", "while", "return"} <= labels)
expect("completion leaves out the library's own names", not any(l.startswith("_") for l in labels))

# A change with an error: diagnostics again, an error with its code.
broken = PROGRAM.replace("total = twice(3);", "total = twice(3, 4);").replace("printnum(tota)", "printnum(total)")
c.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": 2},
                                    "contentChanges": [{"text": broken}]})
d = c.diagnostics(URI)
expect("the argument count after a change: %s" % d,
       len(d) == 1 and d[0]["severity"] == 1 and d[0]["code"] == 21
       and d[0]["range"]["start"] == {"line": 2, "character": 13})
# A link error: a top-level item that is none.
c.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": 3},
                                    "contentChanges": [{"text": PROGRAM + "42 nonsense\n[ ]\n"}]})
d = c.diagnostics(URI)
expect("a link error: %s" % d, any(x.get("code") == 20 and x["range"]["start"] == {"line": 10, "character": 0}
                                   for x in d))
# Columns count UTF-16 units: the name after a two-unit character.
c.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": 4},
                                    "contentChanges": [{"text": "[ main() ]\nmain [ print(\"\U0001F600\"); nope ]\n"}]})
d = c.diagnostics(URI)
expect("a column after an astral character: %s" % d,
       len(d) == 1 and d[0]["range"]["start"] == {"line": 1, "character": 20})

# ---- bad input: each gets an error and the server goes on ----
c.raw(b"Content-Length: 9\r\n\r\n{not json")
r = c.until(lambda m: "error" in m)
expect("broken JSON", r["error"]["code"] == -32700 and r["id"] is None)
r = c.request("no/such/method", {})
expect("an unknown method", r["error"]["code"] == -32601)
r = c.request("textDocument/hover", {"textDocument": doc})
expect("a hover without a position", r["error"]["code"] == -32602)
big = "x" * (10 << 20)
c.notify("textDocument/didOpen", {"textDocument": {"uri": "file:///big.mv", "languageId": "morvik", "version": 1,
                                                   "text": big}})
r = c.until(lambda m: "error" in m)
expect("a 10 MB document", r["error"]["code"] == -32600)
c.notify("textDocument/didOpen", {"textDocument": {"uri": "file:///nul.mv", "languageId": "morvik", "version": 1,
                                                   "text": "[ main() ]\nmain [ \u0000 ]\n"}})
r = c.until(lambda m: "error" in m)
expect("a document with a zero byte", r["error"]["code"] == -32602)
c.raw(b"Content-Length: 4\r\n\r\n\"\xff\xfe\"")
r = c.until(lambda m: "error" in m)
expect("bytes that are not UTF-8", r["error"]["code"] == -32700)
c.raw(b"Content-Type: x\r\n\r\n")
r = c.until(lambda m: "error" in m)
expect("a header without a length", r["error"]["code"] == -32600)
# A program over the room of run mode: one diagnostic that says so.
c.notify("textDocument/didOpen", {"textDocument": {"uri": "file:///large.mv", "languageId": "morvik",
                                                   "version": 1, "text": "/*" + "x" * 200000 + "\n"}})
d = c.diagnostics("file:///large.mv")
expect("a program too big: %s" % d, len(d) == 1 and "too big" in d[0]["message"] and d[0]["severity"] == 1)

# Still serving after all of it.
r = c.request("textDocument/documentSymbol", {"textDocument": doc})
expect("still serving", "result" in r)

c.notify("textDocument/didClose", {"textDocument": doc})
expect("close clears the diagnostics", c.diagnostics(URI) == [])
r = c.request("shutdown", None)
expect("shutdown", "result" in r and r["result"] is None)
r = c.request("textDocument/documentSymbol", {"textDocument": doc})
expect("a request after shutdown is refused", r["error"]["code"] == -32600)
c.notify("exit", None)
expect("exit after shutdown ends with 0", c.p.wait(timeout=10) == 0)

# exit without shutdown: status 1; the end of the input ends the server.
c = Client()
c.notify("exit", None)
expect("exit without shutdown ends with 1", c.p.wait(timeout=10) == 1)
c = Client()
c.p.stdin.close()
expect("the end of the input ends the server", c.p.wait(timeout=10) in (0, 1))

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
