// The command line's check (--check FILE) and the wording of the check's
// findings.
#include "checkfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host.h"
#include "utility.h"

// Maps a position to line, column and offset within the program text. A position outside
// ol.first..ol.last is pinned to the nearer end: with first 100 and last 199, position 250 becomes
// 199 and the offset 99. With no program text (first is nopos) the answer is 1:1, offset 0.
text_place place_in_program(pos at) {
  text_place t{1, 1, 0};
  if (ol.first == nopos) return t;
  if (at > ol.last) at = ol.last;
  if (at < ol.first) at = ol.first;
  const place p = place_of(at, ol.first, ol.last);
  t.line = p.line;
  t.column = p.column;
  t.offset = at - ol.first;
  return t;
}

namespace {
// The name of the use, at most 63 bytes of it.
void name_of(const use& u, char* out) {
  // name_last is inclusive, and 63 bytes plus the closing zero exactly fill the 64-byte buffer of
  // finding_message.
  int n = 0;
  for (pos p = u.name; p <= u.name_last && n < 63; ++p) out[n++] = static_cast<char>(peek(p));
  out[n] = 0;
}
}  // namespace

// Writes the wording without file name or place, which finding_line puts in front. A negative
// f.use means that the finding concerns no name, and name stays empty.
int finding_message(const finding& f, char* out, size_t room) {
  char name[64] = "";
  if (f.use >= 0) name_of(ol.uses[f.use], name);
  int n = 0;
  switch (f.kind) {
    case finding_kind::link_error:
      // The precision bounds the copy because a string_view need not end in a zero byte.
      n = std::snprintf(out, room, "%.*s", static_cast<int>(error_text(f.code).size()), error_text(f.code).data());
      break;
    case finding_kind::arg_count: {
      // This kind indexes uses and items without a test, so its finding must carry a valid use
      // that is resolved to an item.
      const use& u = ol.uses[f.use];
      const item& fn = ol.items[u.resolved];
      const std::string_view meaning = error_text(f.code);
      if (fn.frame == 0)
        n = std::snprintf(out, room, "%.*s, in the library function called here: %s takes %d, the call gives %d",
                          static_cast<int>(meaning.size()), meaning.data(), name, fn.nparams, u.args);
      else
      {
        // This is the place of the called name, while the prefix of finding_line comes from f.at.
        const text_place call = place_in_program(u.name);
        n = std::snprintf(out, room, "%.*s: %s takes %d, the call at %d:%d gives %d",
                          static_cast<int>(meaning.size()), meaning.data(), name, fn.nparams, call.line,
                          call.column, u.args);
      }
      break;
    }
    case finding_kind::undeclared:
      n = std::snprintf(out, room, "undeclared name %s: nothing declares it in the function, the program or the library",
                        name);
      break;
    case finding_kind::unclosed: n = std::snprintf(out, room, "a quote is not closed"); break;
    case finding_kind::stray_break:
      n = std::snprintf(out, room, "break outside any loop of its function: it ends the loop of a caller");
      break;
    case finding_kind::after_return:
      n = std::snprintf(out, room, "code after return: the statements after it in this block never run");
      break;
    case finding_kind::runs_code:
      n = std::snprintf(out, room, "a global's size here calls a function or a machine call, which the check does "
                        "not run: the link is not checked past it");
      break;
    case finding_kind::too_big:
      n = std::snprintf(out, room, "the program is too big: %lld bytes, the room is %lld bytes",
                        static_cast<long long>(ol.size), static_cast<long long>(ol.room));
      break;
  }
  // snprintf returns the length the whole text needs, not what fitted: 300 needed in a room of 256
  // gives 255 here. The room must be at least 1, or room - 1 wraps around.
  return n < 0 ? 0 : static_cast<int>(n < static_cast<int>(room) ? n : room - 1);
}

int finding_line(const char* name, const finding& f, char* out, size_t room) {
  const text_place t = place_in_program(f.at);
  char message[256];
  finding_message(f, message, sizeof message);
  int n;
  // The sign of code picks the label: 7 prints "error 7", a negative code a plain "error", and 0
  // "warning".
  if (f.code > 0)
    n = std::snprintf(out, room, "%s:%d:%d: error %d: %s", name, t.line, t.column, static_cast<int>(f.code), message);
  else
    n = std::snprintf(out, room, "%s:%d:%d: %s: %s", name, t.line, t.column, f.code < 0 ? "error" : "warning",
                      message);
  return n < 0 ? 0 : static_cast<int>(n < static_cast<int>(room) ? n : room - 1);
}

// Returns the exit status: 1 when the input cannot be read, is too big or check_program returns
// nonzero, else 0.
int check_command(const char* path) {
  const bool from_stdin = std::strcmp(path, "-") == 0;
  std::FILE* in = from_stdin ? stdin : std::fopen(path, "rb");
  if (!in) {
    std::fprintf(stderr, "%s: cannot read %s\n", prof.program, path);
    return 1;
  }
  // As much as the program loader reads at most, and one byte more.
  constexpr size_t limit = (size_t{1} << 24) + 1;
  std::vector<uint8_t> text;
  uint8_t block[4096];
  size_t got;
  // The size is tested before each block, so text may pass limit by up to 4095 bytes.
  while (text.size() < limit && (got = std::fread(block, 1, sizeof block, in)) > 0)
    text.insert(text.end(), block, block + got);
  // fread gives 0 at the end and on failure alike; ferror tells them apart and must be asked
  // before fclose ends the stream.
  const bool failed = std::ferror(in);
  if (!from_stdin) std::fclose(in);
  if (failed) {
    std::fprintf(stderr, "%s: cannot read %s\n", prof.program, path);
    return 1;
  }
  const char* name = from_stdin ? "<stdin>" : path;
  // Runs before the size test, whose message prints ol.room.
  const int errors = check_program(default_ipl(true), text.data(), static_cast<int64_t>(text.size()));
  // Run mode refuses a file longer than its loader reads, whatever its
  // bytes are (zero bytes that the load drops included): so does the check.
  if (text.size() >= limit) {
    std::fprintf(stderr, "%s:1:1: error: the program is too big: more than %lld bytes, the room is %lld bytes\n",
                 name, static_cast<long long>(limit - 1), static_cast<long long>(ol.room));
    return 1;
  }
  for (int i = 0; i < ol.nfound; ++i) {
    char line[512];
    finding_line(name, ol.found[i], line, sizeof line);
    std::fprintf(stderr, "%s\n", line);
  }
  if (ol.truncated) std::fprintf(stderr, "%s: the check kept only the first of its findings\n", name);
  return errors ? 1 : 0;
}
