// The checking build's comparison: a decoded piece and the text it stands
// for run from the same state, one after the other, and everything either
// can change is compared.
//
// How a comparison runs (`compare_runs`):
//
// 1. The decoded piece runs first, as the ordinary build runs it: its
//    error report is printed, its writes into the text forget pieces, and
//    every call it makes above the engine (a machine call, the statement
//    hook, the debugger's end of a call) is made for real and recorded:
//    the state as the call began (its arguments on the value stack), and
//    what the call changed: the entries it left, the bytes it wrote into
//    the program buffer, the variable and frame records and the fields of
//    the state it changed, and `hook_wanted` after it.
// 2. Everything the piece did is undone: the state, the value stack and
//    the tables from a snapshot, the buffer from the log of the bytes it
//    wrote (each logged once, at its first write, with what it held).
// 3. The text runs from the same state with its error report held back,
//    using no piece and forgetting none. It makes no call: each call it
//    comes to takes the next record instead, which must be a call of the
//    same kind with the same arguments made from the same state, and the
//    record's changes are applied as the call made them (its bytes through
//    the one write path, so they are logged as the text's own).
// 4. The state the text left must equal the piece's in everything either
//    can change: the value stack up to its top, the records in use, the
//    run state, and every byte either run wrote; every record must have
//    been taken. A difference ends the process (`disagree`).
//
// So every call is made once, where the ordinary build makes it, and the
// output, the input read, the files and the nested runs of the checking
// build are those of the ordinary build.
//
// A piece used while another one runs in step 1 (a statement of a
// function that a decoded expression called, or one of service 11's
// nested run) is compared at the next level, which keeps its own
// snapshots and logs; the levels' records share one log, used as a stack.
// The calls a piece made inside the piece around it are that one's calls
// too: its records stay as the outer piece's, in their order. The calls
// made inside a call are not: the record of the call stands for them, and
// theirs are given back. A piece at a depth of levels past `max_levels`
// runs alone, judged by the comparisons around it; one whose records did
// not fit in the log runs as the ordinary build runs it, unchecked, and
// so does the piece around it.
//
// The statement hook's records are taken by place: the text calls the
// hook at every statement while a comparison's text runs (`hook_wanted`
// is held set), and a call at the place of the next record takes it. A
// hook at another place is a difference while the piece had the hook
// wanted; otherwise it is one that a signal asked for while the text ran,
// and it waits for the statement after the piece, as `hook_update` sets
// the flag again then. A hook that a signal asked for while the piece ran
// cannot be placed in the text's run (a loop passes the same place again
// and again): that piece runs unchecked, and so does one in which an inner
// piece begins with the hook wanted though the outer piece's last call
// left it unwanted (the signal came between the inner pieces). Inside a piece, a piece compared
// a level deeper leaves the flag set where its own run left it set, so
// that the outer piece hooks where it would without the comparison.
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
// The ordinary build keeps no logs: its blocks are a single slot.
constexpr size_t room(size_t n) { return checking_build ? n : 1; }
constexpr size_t buffer_room = room(prof.buffer_size);

// Everything a run can change but the program buffer: the state and the
// tables. The buffer's bytes are logged as they are written.
struct snapshot {
  state vm;
  entry stack[prof.stack_entries];
  var vars[prof.var_records];
  frame frames[prof.frame_records];
};

// The records in use.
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

// The last number given to a log or a recorded call: a byte's stamp
// tells whether the log or call under way has seen it.
uint32_t stamps;

// The bytes one run wrote, each once, at its first write: where, what it
// held before, and (for the first run) what it held after the run.
struct written {
  pos at;
  uint8_t old, now;
};
struct write_log {
  std::array<written, buffer_room> bytes;
  std::array<uint32_t, buffer_room> stamp;
  uint32_t id;
  int count;
  void start() {
    id = ++stamps;
    count = 0;
  }
  void add(pos p) {
    auto& s = stamp[static_cast<size_t>(p)];
    if (s == id) return;
    s = id;
    bytes[static_cast<size_t>(count++)] = written{p, mem.buffer[p], 0};
  }
  bool has(pos p) const { return stamp[static_cast<size_t>(p)] == id; }
};

// ---- the log of calls ----

// One call a decoded run made: the state as it began, with its `n`
// arguments on top of the value stack, and what it changed.
struct call_record {
  host_call what;
  int n;
  state before, after;
  std::sig_atomic_t wanted;  // `hook_wanted` after it
  int args, arg_count;       // its arguments, in `entries`
  int lo, results, result_count;  // entries lo to after.top, in `entries`
  int vars, var_count;
  int frames, frame_count;
  int bytes, byte_count;
};

// A record of the tables that a call changed, as it was and as it became.
template <class T>
struct changed_record {
  int index;
  T was, now;
};

struct byte_value {
  pos at;
  uint8_t value;
};

// A block of N items filled from the front and cut back to a mark.
template <class T, size_t N>
struct pile {
  std::array<T, room(N)> at;
  int used;
  bool fits(int n) const { return used + n <= static_cast<int>(at.size()); }
  T& operator[](int i) { return at[static_cast<size_t>(i)]; }
};

pile<call_record, 1 << 16> records;
pile<entry, 1 << 17> entries;
pile<changed_record<var>, 1 << 14> vars_changed;
pile<changed_record<frame>, 1 << 16> frames_changed;
pile<byte_value, 1 << 21> bytes_changed;

// How far each pile was filled: a level gives back what it added.
struct marks {
  int records, entries, vars, frames, bytes;
};
marks mark() { return {records.used, entries.used, vars_changed.used, frames_changed.used, bytes_changed.used}; }
void cut(const marks& m) {
  records.used = m.records;
  entries.used = m.entries;
  vars_changed.used = m.vars;
  frames_changed.used = m.frames;
  bytes_changed.used = m.bytes;
}

// ---- the levels of comparison ----

enum class phase : uint8_t {
  decoded,  // the piece runs, its calls made and recorded
  calling,  // a call of the piece is being made
  text,     // the text runs, taking the records
};

struct level {
  phase now;
  bool full;                   // a record did not fit: the piece ran alone
  std::sig_atomic_t wanted;    // `hook_wanted` as the piece began
  std::sig_atomic_t expected;  // `hook_wanted` as the piece had it at this point of the text's run
  std::sig_atomic_t known_wanted;  // `hook_wanted` as the piece's last call left it
  std::sig_atomic_t ended_wanted;  // `hook_wanted` as the piece ended
  marks from;                  // the piles as the level began
  int next;                    // the record the text takes next
  snapshot before, after;
  write_log first, second;     // the bytes the piece wrote, and the text
  // The call being made: the state as it began, and the bytes it wrote.
  snapshot call;
  std::array<pos, buffer_room> touched;
  std::array<uint32_t, buffer_room> touched_stamp;
  uint32_t call_id;
  int touched_count;
};

constexpr int max_levels = checking_build ? 4 : 1;
std::array<level, max_levels> levels;
int open_levels;

level* innermost() { return open_levels > 0 ? &levels[static_cast<size_t>(open_levels - 1)] : nullptr; }

void perform(host_call what, int n) {
  switch (what) {
    case host_call::machine: machine_call(n); break;
    case host_call::hook: stbegin(); break;
    case host_call::returned: call_returned(); break;
  }
}

bool same_entry(const entry& a, const entry& b) {
  return a.cls == b.cls && a.lvalue == b.lvalue && a.size == b.size && a.value == b.value;
}

// The fields of the state a call may read: both runs must agree on them
// as it is made. Then the ones it may change but not read; the counters,
// which move on by what the call added. `depth` is neither: it is the
// machine stack of the run making the call, which the call gives back.
#define READ_FIELDS(X)                                                                                        \
  X(progend) X(cursor) X(prused) X(curglobal) X(top) X(bottom) X(leave) X(brake) X(first) X(err) X(applvl) \
  X(nested_report) X(nxtvar) X(curfun) X(failed_opens) X(storage_top) X(returns_watched)
#define SET_FIELDS(X) X(fname) X(lname) X(errat) X(errcall) X(failed_nxtvar) X(failed_prused)
#define COUNTED_FIELDS(X) X(names_epoch) X(frame_stamps)

// The first field of the state that differs from `s` where a call reads
// it, else nullptr.
const char* read_differs(const state& s) {
#define CHECK(f) \
  if (vm.f != s.f) return "the " #f " where a call is made";
  READ_FIELDS(CHECK)
#undef CHECK
  return nullptr;
}

void set_changed(const state& was, const state& now) {
#define SET(f) \
  if (now.f != was.f) vm.f = now.f;
  READ_FIELDS(SET)
  SET_FIELDS(SET)
#undef SET
#define COUNT(f) vm.f += now.f - was.f;
  COUNTED_FIELDS(COUNT)
#undef COUNT
}

void set_changed(var& v, const var& was, const var& now) {
  if (std::memcmp(now.name, was.name, sizeof now.name) != 0) std::memcpy(v.name, now.name, sizeof v.name);
  if (now.cls != was.cls) v.cls = now.cls;
  if (now.size != was.size) v.size = now.size;
  if (now.len != was.len) v.len = now.len;
  if (now.value != was.value) v.value = now.value;
}

void set_changed(frame& f, const frame& was, const frame& now) {
  if (now.first != was.first) f.first = now.first;
  if (now.last != was.last) f.last = now.last;
  if (now.cache != was.cache) f.cache = now.cache;
  if (now.mark != was.mark) f.mark = now.mark;
  if (now.shape != was.shape) f.shape = now.shape;
  if (now.stamp != was.stamp) f.stamp = now.stamp;
}

// Makes the call for the piece and records what it changed; a call that
// does not fit in the log leaves the level full.
void record_call(level& l, host_call what, int n) {
  // A hook that a signal asked for while the piece ran came at a statement
  // the text cannot find again (the same place comes at every pass of a
  // loop): the piece goes on unchecked.
  if (what == host_call::hook && !l.known_wanted) l.full = true;
  take(l.call);
  l.call_id = ++stamps;
  l.touched_count = 0;
  l.now = phase::calling;
  perform(what, n);
  l.now = phase::decoded;
  l.known_wanted = hook_wanted;
  if (l.full) return cut(l.from);

  const snapshot& was = l.call;
  const int first_arg = was.vm.top - n + 1 < 0 ? 0 : was.vm.top - n + 1;
  // The entries it left: from its first argument, or from the lowest
  // entry it changed below them (a debugger stop may).
  int lo = first_arg < vm.top + 1 ? first_arg : vm.top + 1;
  for (int i = 0; i < lo; ++i) {
    if (!same_entry(was.stack[i], mem.stack[i])) {
      lo = i;
      break;
    }
  }
  const int results = vm.top - lo + 1;
  const int vars_seen = was.vm.nxtvar > vm.nxtvar ? was.vm.nxtvar : vm.nxtvar;
  const int frames_seen = (was.vm.curfun > vm.curfun ? was.vm.curfun : vm.curfun) + 1;
  if (!records.fits(1) || !entries.fits(n + results) || !vars_changed.fits(vars_seen) ||
      !frames_changed.fits(frames_seen) || !bytes_changed.fits(l.touched_count)) {
    l.full = true;
    return cut(l.from);
  }
  call_record& r = records[records.used++];
  r.what = what;
  r.n = n;
  r.arg_count = was.vm.top - first_arg + 1;
  r.before = was.vm;
  r.after = vm;
  r.wanted = hook_wanted;
  r.args = entries.used;
  for (int i = first_arg; i <= was.vm.top; ++i) entries[entries.used++] = was.stack[i];
  r.lo = lo;
  r.results = entries.used;
  r.result_count = results;
  for (int i = lo; i <= vm.top; ++i) entries[entries.used++] = mem.stack[i];
  r.vars = vars_changed.used;
  for (int i = 0; i < vars_seen; ++i) {
    const var none{};
    const var& v = i < was.vm.nxtvar ? was.vars[i] : none;
    if (i >= was.vm.nxtvar || std::memcmp(&v, &mem.vars[i], sizeof v) != 0)
      vars_changed[vars_changed.used++] = {i, v, mem.vars[i]};
  }
  r.var_count = vars_changed.used - r.vars;
  r.frames = frames_changed.used;
  for (int i = 0; i < frames_seen; ++i) {
    const frame none{};
    const frame& f = i <= was.vm.curfun ? was.frames[i] : none;
    if (i > was.vm.curfun || std::memcmp(&f, &mem.frames[i], sizeof f) != 0)
      frames_changed[frames_changed.used++] = {i, f, mem.frames[i]};
  }
  r.frame_count = frames_changed.used - r.frames;
  r.bytes = bytes_changed.used;
  for (int i = 0; i < l.touched_count; ++i) {
    const pos p = l.touched[static_cast<size_t>(i)];
    bytes_changed[bytes_changed.used++] = {p, mem.buffer[p]};
  }
  r.byte_count = l.touched_count;
}

// Takes the next record for a call the text makes: it must be the same
// call from the same state; what it changed is changed again.
void take_call(level& l, host_call what, int n) {
  const bool more = l.next < records.used;
  if (what == host_call::hook && !(more && records[l.next].what == host_call::hook &&
                                   records[l.next].before.cursor == vm.cursor)) {
    if (l.expected) disagree("a statement hook the decoded piece did not make", vm.cursor);
    return;
  }
  if (!more) disagree("a call the decoded piece did not make", vm.cursor);
  const call_record& r = records[l.next++];
  if (r.what != what) disagree("the kind of a call", vm.cursor);
  if (r.n != n) disagree("the number of arguments of a call", vm.cursor);
  if (const char* d = read_differs(r.before)) disagree(d, vm.cursor);
  for (int i = 0; i < r.arg_count; ++i)
    if (!same_entry(mem.stack[vm.top - r.arg_count + 1 + i], entries[r.args + i]))
      disagree("the arguments of a call", vm.cursor);

  for (int i = 0; i < r.byte_count; ++i) {
    const byte_value& b = bytes_changed[r.bytes + i];
    poke(b.at, b.value);
  }
  for (int i = 0; i < r.var_count; ++i) {
    const changed_record<var>& c = vars_changed[r.vars + i];
    if (c.index >= vm.nxtvar)
      mem.vars[c.index] = c.now;
    else
      set_changed(mem.vars[c.index], c.was, c.now);
  }
  for (int i = 0; i < r.frame_count; ++i) {
    const changed_record<frame>& c = frames_changed[r.frames + i];
    if (c.index > vm.curfun)
      mem.frames[c.index] = c.now;
    else
      set_changed(mem.frames[c.index], c.was, c.now);
  }
  for (int i = 0; i < r.result_count; ++i) mem.stack[r.lo + i] = entries[r.results + i];
  set_changed(r.before, r.after);
  l.expected = r.wanted;
}

// The first run's bytes go back to what they held before it; what they
// held after it is kept for the comparison.
void undo(write_log& log) {
  for (int i = 0; i < log.count; ++i) {
    written& w = log.bytes[static_cast<size_t>(i)];
    w.now = mem.buffer[w.at];
    mem.buffer[w.at] = w.old;
  }
}

// True when every byte either run wrote holds what the first run left.
bool same_bytes(const level& l) {
  for (int i = 0; i < l.first.count; ++i) {
    const written& w = l.first.bytes[static_cast<size_t>(i)];
    if (mem.buffer[w.at] != w.now) return false;
  }
  for (int i = 0; i < l.second.count; ++i) {
    const written& w = l.second.bytes[static_cast<size_t>(i)];
    if (!l.first.has(w.at) && mem.buffer[w.at] != w.old) return false;
  }
  return true;
}

// Two frame records alike in all but their lookup caches, which decide
// no lookup's result (state.h: `frame`) and which the decoded form leaves
// as they are.
bool same_frame(const frame& a, const frame& b) {
  return a.first == b.first && a.last == b.last && a.mark == b.mark && a.shape == b.shape && a.stamp == b.stamp;
}

// The state now against what the piece left, the value stack up to its
// top.
const char* differs(const level& l) {
  const snapshot& s = l.after;
  if (!same_bytes(l)) return "program buffer";
  if (vm.top != s.vm.top) return "value stack height";
  for (int i = 0; i <= vm.top; ++i)
    if (!same_entry(mem.stack[i], s.stack[i])) return "value stack entry";
  // Both runs start from the same records and write only their fields,
  // never the padding between them.
  if (vm.nxtvar != s.vm.nxtvar || std::memcmp(mem.vars, s.vars, vars_used(vm)) != 0) return "variable record";
  if (vm.curfun != s.vm.curfun) return "frame record";
  for (int i = 0; i <= vm.curfun; ++i)
    if (!same_frame(mem.frames[i], s.frames[i])) return "frame record";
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

// Ends the innermost level. While the piece of the level around it runs,
// the calls it recorded are that piece's calls too, in their order, and
// stay as its records; else they are given back. A level that ran
// unchecked leaves the piece around it unchecked: its record is not whole.
void close_level(const level& l) {
  --open_levels;
  logging_writes = open_levels > 0;
  level* around = innermost();
  if (!around || around->now != phase::decoded) return cut(l.from);
  if (l.full || around->full) {
    around->full = true;
    return cut(around->from);
  }
  if (records.used > l.from.records) around->known_wanted = records[records.used - 1].wanted;
}
}  // namespace

void compare_runs(action text, action use, const char* what, pos at) {
  level* in = innermost();
  if (in) {
    // The text's run uses no piece; past the deepest level a piece runs
    // alone, and the comparisons around it judge what it did.
    if (in->now == phase::text) return text.call(text.self);
    if (open_levels == max_levels) return use.call(use.self);
  }
  // The hook wanted now when the piece around did not want it after its
  // last call: a signal asked for it while that piece ran, at a place the
  // text cannot find again, so the piece around goes on unchecked (as when
  // its own decoded code comes to that hook first). Read once, since a
  // signal may set it between two readings.
  const std::sig_atomic_t wanted = hook_wanted;
  if (in && in->now == phase::decoded && wanted && !in->known_wanted) in->full = true;
  level& l = levels[static_cast<size_t>(open_levels++)];
  l.now = phase::decoded;
  l.full = false;
  l.from = mark();
  take(l.before);
  l.wanted = l.known_wanted = wanted;
  l.first.start();
  logging_writes = true;
  use.call(use.self);
  l.ended_wanted = hook_wanted;
  if (l.full) {
    close_level(l);
    return;
  }

  take(l.after);
  undo(l.first);
  give_back(l.before);
  l.now = phase::text;
  l.next = l.from.records;
  l.expected = l.wanted;
  hook_wanted = 1;
  l.second.start();
  const bool was_reference = reference_run;
  reference_run = true;
  text.call(text.self);
  reference_run = was_reference;

  const bool all_taken = l.next == records.used;
  const char* d = differs(l);
  close_level(l);
  // `hook_wanted` as the calls and any signal caught meanwhile leave it;
  // a piece around goes on with it set where this piece left it set, as
  // in the ordinary build, so that its hooks are where its text's are.
  hook_update();
  if (level* around = innermost(); around && around->now == phase::decoded && l.ended_wanted) hook_wanted = 1;
  if (!all_taken) disagree("a call the text did not make", at);
  if (d) {
    std::fprintf(stderr, "decoded form and text disagree: %s of %s at position %d\n", d, what, static_cast<int>(at));
    std::abort();
  }
}

void checked_call(host_call what, int n) {
  level* l = innermost();
  if (!l || l->now == phase::calling) return perform(what, n);
  if (l->now == phase::decoded) return record_call(*l, what, n);
  take_call(*l, what, n);
}

void log_write(pos p) {
  for (int i = 0; i < open_levels; ++i) {
    level& l = levels[static_cast<size_t>(i)];
    (l.now == phase::text ? l.second : l.first).add(p);
    if (l.now != phase::calling) continue;
    auto& s = l.touched_stamp[static_cast<size_t>(p)];
    if (s == l.call_id) continue;
    s = l.call_id;
    l.touched[static_cast<size_t>(l.touched_count++)] = p;
  }
}

void statement_hook() {
  if constexpr (checking_build)
    checked_call(host_call::hook, 0);
  else
    stbegin();
}

void comparisons_reset() {
  open_levels = 0;
  logging_writes = false;
  reference_run = false;
  cut(marks{});
}
