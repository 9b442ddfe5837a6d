// The language server (--lsp): JSON-RPC messages framed by
// Content-Length on standard input and output. Every answer about a
// document comes from the check of its text (engine/outline.h): the
// diagnostics are its findings, the symbols, definitions, hovers and
// completions its outline. The library's own comments, the lines above
// each of its functions, come from the library's source built into the
// program (library_source).
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "checkfile.h"
#include "host.h"
#include "profile.h"
#include "scan.h"
#include "symbol.h"

// The library's source, lib/stdlib.mv, as the build found it.
extern const char library_source[];

namespace {
using json = nlohmann::json;

// A message longer than this is read to its end and refused: a document
// of that size is far past any program's room.
constexpr size_t max_message = size_t{4} << 20;

// JSON-RPC's error codes.
constexpr int parse_error = -32700;
constexpr int invalid_request = -32600;
constexpr int method_not_found = -32601;
constexpr int invalid_params = -32602;
constexpr int not_initialized = -32002;

// Bytes that are no valid UTF-8 are replaced in the dump instead of making it throw, since names
// and messages may quote whatever bytes a document holds. The length in the header counts the
// bytes of the finished dump, and the flush hands the message over at once, as the client waits
// for it.
void send(const json& message) {
  const std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
  std::fprintf(stdout, "Content-Length: %zu\r\n\r\n", body.size());
  std::fwrite(body.data(), 1, body.size(), stdout);
  std::fflush(stdout);
}

void reply(const json& id, const json& result) { send({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}); }

// The id is null when the message has none or could not be read far enough to find it.
void refuse(const json& id, int code, const std::string& why) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", why}}}});
}

// One message's body: true with `body` set, false at the end of the
// input. A header without a usable length or a body over max_message
// gives an empty body and `why`.
bool receive(std::string& body, std::string& why) {
  body.clear();
  why.clear();
  // Stays -1 while no length header has been seen and becomes -2 for one whose value is no plain
  // number. Both, like a negative number sent, end in the refusal below the loop.
  long long length = -1;
  bool any = false;
  for (;;) {
    std::string line;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') line += static_cast<char>(c);
    if (c == EOF && line.empty()) return false;
    // With the carriage return taken off, header lines may end in CR LF or in a bare LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      // An empty line ends the header only after some header line. Empty lines before it are
      // skipped.
      if (any) break;
      if (c == EOF) return false;
      continue;
    }
    any = true;
    static constexpr char key[] = "content-length:";
    // The array's size includes its closing zero byte, so the key proper is 15 characters,
    // compared without regard to case. The line must be longer than the key, leaving at least one
    // character for the value.
    if (line.size() > sizeof key - 1 && strncasecmp(line.c_str(), key, sizeof key - 1) == 0) {
      char* end = nullptr;
      length = std::strtoll(line.c_str() + sizeof key - 1, &end, 10);
      // The number must reach to the end of the line: " 120" gives 120, while "120x" or a value
      // with no digits gives -2.
      if (!end || *end != 0 || end == line.c_str() + sizeof key - 1) length = -2;
    }
    if (c == EOF) return false;
  }
  if (length < 0) {
    why = "a message without a Content-Length header";
    return true;
  }
  const bool too_long = static_cast<unsigned long long>(length) > max_message;
  char block[4096];
  // A body that is too long is still read to its end, without being stored, so that the next call
  // starts at the next message's header. A body of 5000 bytes is read as 4096 and then 904 when
  // the input delivers them in full.
  for (long long left = length; left > 0;) {
    const size_t want = left < static_cast<long long>(sizeof block) ? static_cast<size_t>(left) : sizeof block;
    const size_t got = std::fread(block, 1, want, stdin);
    // The input ended inside the body, so the partial message is dropped and the caller's loop
    // ends.
    if (got == 0) return false;
    if (!too_long) body.append(block, got);
    left -= static_cast<long long>(got);
  }
  if (too_long) {
    body.clear();
    why = "a message of " + std::to_string(length) + " bytes: the server takes at most " +
          std::to_string(max_message);
  }
  return true;
}

// ---- positions: the protocol counts UTF-16 units on a line ----

int utf8_length(uint8_t lead) { return lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1; }

// The protocol's position of buffer position p of the checked program.
json position_of(pos p) {
  if (ol.first == nopos) return {{"line", 0}, {"character", 0}};
  // One past the last byte is allowed, because ranges end right after their last character.
  if (p > ol.last + 1) p = ol.last + 1;
  int line = 0;
  pos start = ol.first;
  for (pos q = ol.first; q < p; ++q)
    if (peek(q) == '\n') {
      ++line;
      start = q + 1;
    }
  int units = 0;
  for (pos q = start; q < p;) {
    const int n = utf8_length(static_cast<uint8_t>(peek(q)));
    // A character of four UTF-8 bytes takes two UTF-16 units, every other one unit. After one
    // character each of one, two and four bytes, 7 bytes into the line, the unit count is 4.
    units += n == 4 ? 2 : 1;
    q += n;
  }
  return {{"line", line}, {"character", units}};
}

// The buffer position of the protocol's position in the checked program,
// or nopos past its end.
pos buffer_at(const json& position) {
  // A missing or mistyped member throws here, and handle turns that into an invalid-parameters
  // answer.
  const int line = position.at("line").get<int>();
  const int character = position.at("character").get<int>();
  if (ol.first == nopos || line < 0 || character < 0) return nopos;
  pos p = ol.first;
  for (int l = 0; l < line; ++l) {
    while (p <= ol.last && peek(p) != '\n') ++p;
    if (p > ol.last) return nopos;
    ++p;
  }
  // A character number beyond the line stops at the line's end. One that falls between the two
  // units of a four-byte character lands after that character: for 1, the count goes from 0 to 2
  // and p moves by 4.
  for (int units = 0; units < character && p <= ol.last && peek(p) != '\n';) {
    const int n = utf8_length(static_cast<uint8_t>(peek(p)));
    units += n == 4 ? 2 : 1;
    p += n;
  }
  return p;
}

// The end is exclusive: `after` is the position right behind the last character.
json range_of(pos first, pos after) { return {{"start", position_of(first)}, {"end", position_of(after)}}; }

// Both ends are inclusive, so a last before first gives an empty string.
std::string text_of(pos first, pos last) {
  std::string s;
  for (pos p = first; p <= last; ++p) s += static_cast<char>(peek(p));
  return s;
}

// ---- the documents ----

struct document {
  std::string text;
  // Taken from `versions` in take_text, not from the number the client sends.
  int version = 0;
};
std::map<std::string, document> documents;
// The document the outline `ol` was made from, and its version.
std::string checked_uri;
// Together with checked_uri this tells whether `ol` still fits a document's present text.
int checked_version = -1;
// Counts up over all documents and is not reset, so a document that is closed and opened again
// gets a number it never had.
int versions = 0;

const char* ipl_path;

// Makes `ol` describe the document, and does nothing when it already does. There is one outline
// for all documents, so whatever reads `ol` or the checked text for a document must come after
// this call. The document must be held, since `at` throws otherwise; the callers test that first.
void check(const std::string& uri) {
  const document& d = documents.at(uri);
  if (checked_uri == uri && checked_version == d.version) return;
  check_program(ipl_path, reinterpret_cast<const uint8_t*>(d.text.data()), static_cast<int64_t>(d.text.size()));
  checked_uri = uri;
  checked_version = d.version;
}

// The library's functions: their parameters and the comment lines above
// them, by name.
struct library_doc {
  std::string signature;
  std::string comment;
};
// Filled once at the start and kept as copies, because each later check replaces the outline they
// were read from.
std::map<std::string, library_doc> library_docs;

// The comment lines right above line `line_start` of the checked text,
// their "/*" and one blank taken off.
std::string comment_above(pos line_start) {
  std::vector<std::string> lines;
  // Here and after each round, `end` is the position of a line end, and the line looked at is the
  // one that it closes.
  pos end = line_start - 1;  // the line end before the name's line
  while (end > ol.first) {
    pos begin = end - 1;
    while (begin >= ol.first && peek(begin) != '\n') --begin;
    ++begin;
    pos p = begin;
    while (p < end && (peek(p) == ' ' || peek(p) == '\t')) ++p;
    if (!(peek(p) == '/' && peek(p + 1) == '*')) break;
    p += 2;
    if (peek(p) == ' ') ++p;
    lines.push_back(p < end ? text_of(p, end - 1) : "");
    end = begin - 1;
  }
  std::string s;
  // The lines were gathered from the bottom up, so they are joined in reverse.
  for (auto l = lines.rbegin(); l != lines.rend(); ++l) s += *l + "\n";
  return s;
}

pos line_start_of(pos p) {
  while (p > ol.first && peek(p - 1) != '\n') --p;
  return p;
}

// A function's name and parameters as its definition writes them.
std::string signature_of(const item& fn) {
  // The parameters are the text from fn.params up to the body, trimmed of blanks and line ends at
  // both sides. When nothing is left, the name stands alone.
  std::string s = text_of(fn.name, fn.name_last);
  std::string params = text_of(fn.params, fn.body - 1);
  size_t a = params.find_first_not_of(" \t\n");
  size_t b = params.find_last_not_of(" \t\n");
  if (a != std::string::npos) s += " " + params.substr(a, b - a + 1);
  return s;
}

// Checks the library's source as if it were a program, so that its functions turn up in the
// program's frame with their text at hand. It uses the same outline as the documents and so must
// run before any document's answers are made.
void read_library_docs() {
  check_program(ipl_path, reinterpret_cast<const uint8_t*>(library_source), std::strlen(library_source));
  for (int i = 0; i < ol.nitems; ++i) {
    const item& it = ol.items[i];
    if (it.kind != item_kind::function || it.frame != ol.program_frame) continue;
    library_docs[text_of(it.name, it.name_last)] = {signature_of(it), comment_above(line_start_of(it.name))};
  }
  // The outline now describes the library, so no document may count as checked.
  checked_uri.clear();
}

// An item with an owner, a parameter or local, counts as the program's without a look at its
// frame.
bool in_program(const item& it) { return it.owner >= 0 || it.frame == ol.program_frame; }

// The function whose parameters or body hold position p, or -1.
int function_at(pos p) {
  for (int i = 0; i < ol.nitems; ++i) {
    const item& it = ol.items[i];
    // The range starts at the parameters, so a position on the function's own name is not inside
    // it.
    if (it.kind == item_kind::function && in_program(it) && p >= it.params && p <= it.body_end) return i;
  }
  return -1;
}

// What the name at position p is: a use or a declaration, and the item
// it names (-1 none, -2 the machine call).
struct named {
  int item = -1;
  pos first = nopos, last = nopos;
};
// Uses are searched before declarations. A position right behind the last character still counts,
// as a cursor stands there after typing: a name at 10 to 12 is found from 10 to 13.
named name_at(pos p) {
  named n;
  if (p == nopos) return n;
  for (int u = 0; u < ol.nuses; ++u) {
    const use& x = ol.uses[u];
    if (p >= x.name && p <= x.name_last + 1) return {x.resolved, x.name, x.name_last};
  }
  for (int i = 0; i < ol.nitems; ++i) {
    const item& it = ol.items[i];
    if (in_program(it) && p >= it.name && p <= it.name_last + 1) return {i, it.name, it.name_last};
  }
  return n;
}

// ---- the answers ----

json diagnostics() {
  json list = json::array();
  for (int i = 0; i < ol.nfound; ++i) {
    const finding& f = ol.found[i];
    char message[256];
    finding_message(f, message, sizeof message);
    pos first = f.at, after = f.at + 1;
    // An undeclared name is marked over its whole length; other findings mark the one byte where
    // they were found.
    if (f.kind == finding_kind::undeclared) {
      first = ol.uses[f.use].name;
      after = ol.uses[f.use].name_last + 1;
    }
    // In the protocol severity 1 is an error and 2 a warning, so a finding with code 0 is shown as
    // a warning.
    json d = {{"range", range_of(first, after)},
              {"severity", f.code != 0 ? 1 : 2},
              {"source", prof.program},
              {"message", std::string(message)}};
    if (f.code > 0) d["code"] = f.code;
    list.push_back(d);
  }
  if (ol.truncated)
    list.push_back({{"range", range_of(ol.first, ol.first)},
                    {"severity", 2},
                    {"source", prof.program},
                    {"message", "the check kept only the first of its findings"}});
  return list;
}

// Each list replaces the one the client had for that document. For a document that is no longer
// held the list is empty, which removes its old marks.
void publish(const std::string& uri) {
  json list = json::array();
  if (documents.count(uri)) {
    check(uri);
    list = diagnostics();
  }
  send({{"jsonrpc", "2.0"},
        {"method", "textDocument/publishDiagnostics"},
        {"params", {{"uri", uri}, {"diagnostics", list}}}});
}

json location(const std::string& uri, const item& it) {
  return {{"uri", uri}, {"range", range_of(it.name, it.name_last + 1)}};
}

std::string declaration_of(const item& it) {
  std::string s = it.type == 'C' ? "char " : "int ";
  s += text_of(it.name, it.name_last);
  if (it.array) s += "(...)";
  return s;
}

// Gives null when the position holds no known name, which the protocol takes as no hover.
json hover_of(const named& n) {
  std::string text;
  if (n.item == -2) {
    text = "```\nMC(...)\n```\nthe machine call: its last argument is the service number";
  } else if (n.item >= 0) {
    const item& it = ol.items[n.item];
    const std::string name = text_of(it.name, it.name_last);
    if (it.kind == item_kind::function) {
      if (in_program(it)) {
        text = "```\n" + signature_of(it) + "\n```\n" + comment_above(line_start_of(it.name));
      } else {
        // A library function's signature and comment come from the docs gathered at the start; one
        // without an entry there shows only its name.
        auto d = library_docs.find(name);
        text = d != library_docs.end() ? "```\n" + d->second.signature + "\n```\n" + d->second.comment
                                       : "```\n" + name + "\n```\na library function";
      }
    } else {
      const char* role = it.kind == item_kind::parameter ? "parameter of "
                         : it.kind == item_kind::local   ? "local of "
                         : in_program(it)                ? "global"
                                                         : "library global";
      text = "```\n" + declaration_of(it) + "\n```\n" + role;
      // Completes the role: parameter n of function f reads "parameter of f". Globals have no
      // owner and end with the role itself.
      if (it.owner >= 0) text += text_of(ol.items[it.owner].name, ol.items[it.owner].name_last);
    }
  } else {
    return nullptr;
  }
  return {{"contents", {{"kind", "markdown"}, {"value", text}}}, {"range", range_of(n.first, n.last + 1)}};
}

json symbols() {
  json list = json::array();
  for (int i = 0; i < ol.nitems; ++i) {
    const item& it = ol.items[i];
    if (it.owner >= 0 || it.frame != ol.program_frame) continue;
    const bool fn = it.kind == item_kind::function;
    // Kinds 12 and 13 are the protocol's function and variable. The range of a function runs from
    // its name to the end of its body, and the selection range, the name alone, lies within it as
    // the protocol asks.
    list.push_back({{"name", text_of(it.name, it.name_last)},
                    {"kind", fn ? 12 : 13},
                    {"detail", fn ? signature_of(it) : declaration_of(it)},
                    {"range", range_of(it.name, fn ? it.body_end + 1 : it.name_last + 1)},
                    {"selectionRange", range_of(it.name, it.name_last + 1)}});
  }
  return list;
}

// The order of the offers matters: a label is given once, so a local or parameter of the function
// around p wins over a global of the same name, and both come before the keywords.
json completion(pos p) {
  json list = json::array();
  std::map<std::string, bool> given;
  auto offer = [&](const std::string& label, int kind, const std::string& detail) {
    if (label.empty() || given[label]) return;
    given[label] = true;
    json c = {{"label", label}, {"kind", kind}};
    if (!detail.empty()) c["detail"] = detail;
    list.push_back(c);
  };
  const int f = function_at(p);
  for (int i = 0; i < ol.nitems; ++i) {
    const item& it = ol.items[i];
    // The first test keeps out items without an owner when p lies in no function and f is -1.
    if (it.owner >= 0 && it.owner == f) offer(text_of(it.name, it.name_last), 6, declaration_of(it));
  }
  for (int i = 0; i < ol.nitems; ++i) {
    const item& it = ol.items[i];
    if (it.owner >= 0 || (it.frame != ol.program_frame && it.frame != 0)) continue;
    const std::string name = text_of(it.name, it.name_last);
    // Names beginning with "_" are the library's own.
    if (it.frame == 0 && name[0] == '_') continue;
    if (it.kind == item_kind::function) {
      auto d = library_docs.find(name);
      // A function of the program shows its own signature, even when the library has one of that
      // name.
      offer(name, 3, in_program(it) || d == library_docs.end() ? signature_of(it) : d->second.signature);
    } else {
      offer(name, 6, declaration_of(it));
    }
  }
  for (const char* k : {"int", "char", "if", "else", "while", "for", "return", "break", "endlibrary"})
    offer(k, 14, "");
  offer("MC", 3, "the machine call");
  return list;
}

// ---- the life cycle ----

enum class phase { starting, running, shut_down };
phase now = phase::starting;

json capabilities() {
  // Change kind 1 asks the client for the whole text with every change, which is why take_text
  // replaces the text and applies no edits.
  return {{"textDocumentSync", {{"openClose", true}, {"change", 1}}},
          {"hoverProvider", true},
          {"definitionProvider", true},
          {"documentSymbolProvider", true},
          {"completionProvider", json::object()}};
}

// The text of a document as the client sent it: false when it is no
// text, a zero byte in it.
bool take_text(const std::string& uri, const std::string& text) {
  // A refused text leaves the stored document as it was; the caller decides what becomes of it.
  if (text.find('\0') != std::string::npos) return false;
  document& d = documents[uri];
  d.text = text;
  d.version = ++versions;
  return true;
}

// Handles one message; false once the server is to end (`exit`).
bool handle(const json& m, int& status) {
  // A message with an id is a request and waits for an answer; one without is a notification.
  const bool request = m.contains("id");
  const json id = request ? m["id"] : json();
  if (!m.contains("method") || !m["method"].is_string()) {
    if (request || !m.contains("result")) refuse(id, invalid_request, "a message without a method");
    return true;
  }
  const std::string method = m["method"];
  // Missing parameters become an empty object, so the lookups below throw and are answered as
  // invalid parameters.
  const json params = m.value("params", json::object());
  // Tested before the phases, so that `exit` works in each of them. The status is 0 only after a
  // shutdown.
  if (method == "exit") {
    status = now == phase::shut_down ? 0 : 1;
    return false;
  }
  // Before `initialize`, requests are refused and notifications dropped without an answer.
  if (now == phase::starting && method != "initialize") {
    if (request) refuse(id, not_initialized, "the server is not initialized");
    return true;
  }
  if (now == phase::shut_down) {
    if (request) refuse(id, invalid_request, "the server is shut down");
    return true;
  }
  try {
    if (method == "initialize") {
      now = phase::running;
      reply(id, {{"capabilities", capabilities()}, {"serverInfo", {{"name", prof.program}, {"version", "1.0"}}}});
    } else if (method == "initialized" || method.rfind("$/", 0) == 0) {
    } else if (method == "shutdown") {
      now = phase::shut_down;
      reply(id, nullptr);
    } else if (method == "textDocument/didOpen" || method == "textDocument/didChange") {
      const bool open = method == "textDocument/didOpen";
      const std::string uri = params.at("textDocument").at("uri");
      // Each change carries the whole text, so the last one in the list is the document's final
      // state and the others can be skipped.
      const json& changes = open ? params.at("textDocument") : params.at("contentChanges").back();
      if (!open && !documents.count(uri)) {
        refuse(nullptr, invalid_params, "a change of a document that is not open: " + uri);
      } else if (!take_text(uri, changes.at("text").get<std::string>())) {
        // The former text no longer matches what the client shows, so it is dropped too, and
        // publish then sends an empty list.
        documents.erase(uri);
        refuse(nullptr, invalid_params, "the document is not text: it holds a zero byte: " + uri);
        publish(uri);
      } else {
        publish(uri);
      }
    } else if (method == "textDocument/didClose") {
      const std::string uri = params.at("textDocument").at("uri");
      // Erased before publish, which sends the empty list only for a document that is not held.
      documents.erase(uri);
      if (checked_uri == uri) checked_uri.clear();
      publish(uri);
    } else if (method == "textDocument/hover" || method == "textDocument/definition" ||
               method == "textDocument/documentSymbol" || method == "textDocument/completion") {
      const std::string uri = params.at("textDocument").at("uri");
      if (!documents.count(uri)) {
        refuse(id, invalid_params, "the document is not open: " + uri);
        return true;
      }
      // Another document may have been checked last. The position below can be converted only
      // after this, since buffer_at walks the checked text.
      check(uri);
      if (method == "textDocument/documentSymbol") {
        reply(id, symbols());
        return true;
      }
      const pos p = buffer_at(params.at("position"));
      if (method == "textDocument/completion") {
        reply(id, completion(p));
      } else if (method == "textDocument/hover") {
        reply(id, hover_of(name_at(p)));
      } else {
        const named n = name_at(p);
        // Only the program's own items have a place in this document; library items, the machine
        // call and unknown names answer null.
        if (n.item >= 0 && in_program(ol.items[n.item]))
          reply(id, location(uri, ol.items[n.item]));
        else
          reply(id, nullptr);
      }
    } else if (request) {
      // Unknown notifications are passed over, as nobody waits for an answer to them.
      refuse(id, method_not_found, "no such method: " + method);
    }
  } catch (const json::exception& e) {
    refuse(request ? id : json(), invalid_params, std::string("bad parameters of ") + method + ": " + e.what());
  }
  return true;
}
}  // namespace

// Runs until `exit` or the end of the input and returns the process status. The path must be set
// first, since reading the library's docs already runs a check.
int serve_lsp() {
  ipl_path = default_ipl(true);
  read_library_docs();
  std::string body, why;
  // Stays 1 when the input ends without an `exit` message.
  int status = 1;
  while (receive(body, why)) {
    if (!why.empty()) {
      // A message that cannot be used is answered with a null id and the loop goes on, so one bad
      // message does not end the session.
      refuse(nullptr, invalid_request, why);
      continue;
    }
    json m;
    try {
      m = json::parse(body);
    } catch (const json::exception& e) {
      refuse(nullptr, parse_error, std::string("the message is not JSON: ") + e.what());
      continue;
    }
    // Valid JSON may still be an array or a bare value, in which handle could not look up members
    // by name.
    if (!m.is_object()) {
      refuse(nullptr, invalid_request, "a message that is not an object");
      continue;
    }
    if (!handle(m, status)) return status;
  }
  return status;
}
