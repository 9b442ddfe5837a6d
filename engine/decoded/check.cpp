// The checking build's comparison: a decoded piece and the text it stands
// for run from the same state, the text's run undone in between, and
// everything either can change is compared.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decoded.h"
#include "pools.h"

bool logging_writes;

void disagree(const char* what, pos at) {
  std::fprintf(stderr, "decoded form and text disagree: %s at position %d\n", what, static_cast<int>(at));
  std::abort();
}

namespace {
// Everything an expression can change but the program buffer: the state
// and the tables. The buffer's bytes are logged as they are written.
struct snapshot {
  state vm;
  entry stack[prof.stack_entries];
  var vars[prof.var_records];
  frame frames[prof.frame_records];
};

snapshot before, after_text;

// The records in use: an expression enters no record and opens no scope.
size_t vars_used(const state& s) { return sizeof(var) * static_cast<size_t>(s.nxtvar); }
size_t frames_used(const state& s) { return sizeof(frame) * static_cast<size_t>(s.curfun + 1); }

void take(snapshot& s) {
  s.vm = vm;
  std::memcpy(s.stack, mem.stack, sizeof s.stack);
  std::memcpy(s.vars, mem.vars, vars_used(vm));
  std::memcpy(s.frames, mem.frames, frames_used(vm));
}

void give_back(const snapshot& s) {
  vm = s.vm;
  std::memcpy(mem.stack, s.stack, sizeof s.stack);
  std::memcpy(mem.vars, s.vars, vars_used(vm));
  std::memcpy(mem.frames, s.frames, frames_used(vm));
}

// The bytes written while logging: where, what they held before, and (for
// the text's run) what they hold after it.
struct written {
  pos at;
  uint8_t old, now;
};
constexpr int max_written = 65536;
std::array<written, max_written> by_text, by_decoded;
int text_writes, decoded_writes;
std::array<written, max_written>* log_to;
int* log_count;

void log_into(std::array<written, max_written>& log, int& count) {
  count = 0;
  log_to = &log;
  log_count = &count;
  logging_writes = true;
}

// The bytes the text's run wrote go back to what they held before it,
// last write first; what they held after it is kept for the comparison.
void undo_text() {
  for (int i = 0; i < text_writes; ++i) by_text[static_cast<size_t>(i)].now = mem.buffer[by_text[static_cast<size_t>(i)].at];
  for (int i = text_writes - 1; i >= 0; --i) mem.buffer[by_text[static_cast<size_t>(i)].at] = by_text[static_cast<size_t>(i)].old;
}

// True when every byte either run wrote holds what the text's run left.
bool same_bytes() {
  for (int i = 0; i < text_writes; ++i)
    if (mem.buffer[by_text[static_cast<size_t>(i)].at] != by_text[static_cast<size_t>(i)].now) return false;
  for (int i = 0; i < decoded_writes; ++i) {
    const written& w = by_decoded[static_cast<size_t>(i)];
    bool text_wrote = false;
    for (int k = 0; k < text_writes && !text_wrote; ++k) text_wrote = by_text[static_cast<size_t>(k)].at == w.at;
    // The first write of a byte logged what it held before both runs.
    if (!text_wrote) {
      int first = 0;
      while (by_decoded[static_cast<size_t>(first)].at != w.at) ++first;
      if (mem.buffer[w.at] != by_decoded[static_cast<size_t>(first)].old) return false;
    }
  }
  return true;
}

bool same_entry(const entry& a, const entry& b) {
  return a.cls == b.cls && a.lvalue == b.lvalue && a.size == b.size && a.value == b.value;
}

// The state now against `s`, the value stack up to its top.
const char* differs(const snapshot& s) {
  if (!same_bytes()) return "program buffer";
  if (vm.top != s.vm.top) return "value stack height";
  for (int i = 0; i <= vm.top; ++i)
    if (!same_entry(mem.stack[i], s.stack[i])) return "value stack entry";
  // Both runs start from the same records and write only their fields,
  // never the padding between them.
  if (vm.nxtvar != s.vm.nxtvar || std::memcmp(mem.vars, s.vars, vars_used(vm)) != 0) return "variable record";
  if (vm.curfun != s.vm.curfun || std::memcmp(mem.frames, s.frames, frames_used(vm)) != 0) return "frame record";
  const state& t = s.vm;
  if (vm.cursor != t.cursor || vm.fname != t.fname || vm.lname != t.lname) return "scan position";
  if (vm.err != t.err || vm.errat != t.errat) return "error";
  if (vm.prused != t.prused || vm.progend != t.progend || vm.leave != t.leave || vm.brake != t.brake ||
      vm.applvl != t.applvl || vm.depth != t.depth || vm.bottom != t.bottom || vm.nxtvar != t.nxtvar ||
      vm.curfun != t.curfun || vm.curglobal != t.curglobal || vm.failed_opens != t.failed_opens ||
      vm.names_epoch != t.names_epoch)
    return "run state";
  return nullptr;
}

// The state a probe of the decoded side changes and gives back.
snapshot probe;
bool comparing;
}  // namespace

void save_state() { take(probe); }
void restore_state() { give_back(probe); }

void compare_runs(action text, action use, const char* what, pos at) {
  // A piece used while a comparison is under way is the decoded side's
  // own business: it runs, and the outer comparison judges the result.
  if (comparing) return use.call(use.self);
  comparing = true;
  take(before);
  reference_run = true;
  log_into(by_text, text_writes);
  text.call(text.self);
  logging_writes = false;
  reference_run = false;
  take(after_text);
  undo_text();
  give_back(before);
  log_into(by_decoded, decoded_writes);
  use.call(use.self);
  logging_writes = false;
  comparing = false;
  if (const char* d = differs(after_text)) {
    std::fprintf(stderr, "decoded form and text disagree: %s of %s at position %d\n", d, what, static_cast<int>(at));
    std::abort();
  }
}

void log_write(pos p) {
  if (*log_count >= max_written) disagree("more writes than the log holds", p);
  (*log_to)[static_cast<size_t>((*log_count)++)] = written{p, mem.buffer[p], 0};
}
