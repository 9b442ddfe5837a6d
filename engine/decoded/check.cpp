// The checking build's comparison: a decoded piece and the text it stands
// for run from the same state, the text's run undone in between, and
// everything either can change is compared.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../host.h"
#include "../utility.h"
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

// The bytes written while logging, each once, at its first write: where,
// what it held before, and (for the text's run) what it holds after it.
// A byte's stamp tells whether the run under way has logged it.
struct written {
  pos at;
  uint8_t old, now;
};
struct write_log {
  std::array<written, prof.buffer_size> bytes;
  std::array<uint32_t, prof.buffer_size> stamp;
  int count;
};
write_log by_text, by_decoded;
write_log* log_to;
uint32_t run_stamp;

void log_into(write_log& log) {
  log.count = 0;
  log_to = &log;
  logging_writes = true;
}

// The bytes the text's run wrote go back to what they held before it;
// what they held after it is kept for the comparison.
void undo_text() {
  for (int i = 0; i < by_text.count; ++i) {
    written& w = by_text.bytes[static_cast<size_t>(i)];
    w.now = mem.buffer[w.at];
    mem.buffer[w.at] = w.old;
  }
}

// True when every byte either run wrote holds what the text's run left.
bool same_bytes() {
  for (int i = 0; i < by_text.count; ++i) {
    const written& w = by_text.bytes[static_cast<size_t>(i)];
    if (mem.buffer[w.at] != w.now) return false;
  }
  for (int i = 0; i < by_decoded.count; ++i) {
    const written& w = by_decoded.bytes[static_cast<size_t>(i)];
    if (by_text.stamp[static_cast<size_t>(w.at)] != run_stamp && mem.buffer[w.at] != w.old) return false;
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
      vm.names_epoch != t.names_epoch || vm.frame_stamps != t.frame_stamps)
    return "run state";
  return nullptr;
}

// The state a probe of the decoded side changes and gives back.
snapshot probe;
bool comparing;

// The statement hooks the text's run made, for the decoded run to take:
// where `cursor` stood, the error recorded by then, `hook_wanted` after.
struct hook_outcome {
  pos cursor;
  word err;
  std::sig_atomic_t wanted;
};
constexpr int max_hooks = 1 << 16;
std::array<hook_outcome, max_hooks> hooks;
int hooks_logged, hooks_taken;
}  // namespace

void save_state() { take(probe); }
void restore_state() { give_back(probe); }

void compare_runs(action text, action use, const char* what, pos at) {
  // A piece used while a comparison is under way is the decoded side's
  // own business: it runs, and the outer comparison judges the result.
  if (comparing) return use.call(use.self);
  comparing = true;
  ++run_stamp;
  take(before);
  const std::sig_atomic_t wanted = hook_wanted;
  hooks_logged = hooks_taken = 0;
  reference_run = true;
  log_into(by_text);
  text.call(text.self);
  logging_writes = false;
  reference_run = false;
  take(after_text);
  undo_text();
  give_back(before);
  hook_wanted = wanted;
  log_into(by_decoded);
  use.call(use.self);
  logging_writes = false;
  comparing = false;
  // A signal caught while the two runs took turns keeps its hook.
  hook_update();
  if (hooks_taken != hooks_logged) disagree("the statement hooks of a piece", at);
  if (const char* d = differs(after_text)) {
    std::fprintf(stderr, "decoded form and text disagree: %s of %s at position %d\n", d, what, static_cast<int>(at));
    std::abort();
  }
}

void log_write(pos p) {
  auto& stamp = log_to->stamp[static_cast<size_t>(p)];
  if (stamp == run_stamp) return;
  stamp = run_stamp;
  log_to->bytes[static_cast<size_t>(log_to->count++)] = written{p, mem.buffer[p], 0};
}

void statement_hook() {
  if (!checking_build || !comparing) return stbegin();
  if (reference_run) {
    stbegin();
    if (hooks_logged == max_hooks) disagree("more statement hooks than the log holds", vm.cursor);
    hooks[static_cast<size_t>(hooks_logged++)] = hook_outcome{vm.cursor, vm.err, hook_wanted};
    return;
  }
  if (hooks_taken == hooks_logged) disagree("a statement hook the text did not make", vm.cursor);
  const hook_outcome& h = hooks[static_cast<size_t>(hooks_taken++)];
  if (h.cursor != vm.cursor) disagree("the place of a statement hook", vm.cursor);
  if (h.err != 0) error(static_cast<errcode>(h.err));
  hook_wanted = h.wanted;
}
