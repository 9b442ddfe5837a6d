// Expressions typed at a debugger stop. The scanner reads only the
// program buffer, so the typed text is put at the buffer's top for the
// time of the evaluation, above the storage the run may take then, and
// the bytes it covered are put back afterwards.
#include "inspect.h"

#include <array>
#include <cstring>

#include "analyze.h"
#include "debug.h"
#include "decoded/decoded.h"
#include "scan.h"
#include "stack.h"
#include "symbol.h"
#include "utility.h"

bool evaluating;

namespace {
// What an evaluation changes of the interpreter's state and gives back.
struct saved {
  context scan;
  pos fname, lname;
  word err;
  pos errat;
  bool report, reference;
  word stops;
  pos storage_top;
  int nxtvar, curfun;
  bool returns_watched;
};

saved take() {
  return {vm,         vm.fname,          vm.lname,  vm.err,    vm.errat,     vm.nested_report,
          reference_run, debugging,      vm.storage_top, vm.nxtvar, vm.curfun, vm.returns_watched};
}

void give_back(const saved& s) {
  close_to(s.curfun);
  static_cast<context&>(vm) = s.scan;
  vm.fname = s.fname;
  vm.lname = s.lname;
  vm.err = s.err;
  vm.errat = s.errat;
  vm.nested_report = s.report;
  reference_run = s.reference;
  debugging = s.stops;
  vm.storage_top = s.storage_top;
  vm.nxtvar = s.nxtvar;
  vm.returns_watched = s.returns_watched;
}

// The lookup caches of the open frames: a lookup leaves the record it
// found there, which the decoded form counts on.
std::array<int, prof.frame_records> caches;
}  // namespace

evaluated evaluate(const char* s, int n) {
  evaluated out{};
  // The text and a line end after it, ending at the buffer's last byte.
  const pos start = prof.buffer_size - 1 - n;
  if (n <= 0 || n > max_typed || vm.prused >= start - 1 || vm.curfun < 0) {
    out.code = -1;
    return out;
  }
  std::array<uint8_t, max_typed + 1> under;
  for (int i = 0; i <= n; ++i) under[static_cast<size_t>(i)] = static_cast<uint8_t>(peek(start + i));
  for (int i = 0; i < n; ++i) poke(start + i, static_cast<uint8_t>(s[i]));
  poke(start + n, '\n');
  for (int f = 0; f <= vm.curfun; ++f) caches[static_cast<size_t>(f)] = vm.funb[f].cache;

  const saved before = take();
  // The entries on the stack are the stopped statement's: the typed
  // expression begins on an empty stack above them, as a nested run's
  // text does, so that no operator of it takes or assigns through them
  // (`p = 4` at a stop inside `x = f(1)` would make x's pending target
  // a plain value).
  vm.bottom = vm.top + 1;
  vm.storage_top = start - 2;
  vm.progend = start + n;
  vm.cursor = start;
  vm.leave = vm.brake = 0;
  vm.err = 0;
  vm.nested_report = false;
  reference_run = true;
  debugging = 0;
  vm.returns_watched = false;

  evaluating = true;
  asgn_text();
  evaluating = false;
  // Nothing but blanks may follow the expression.
  if (!vm.err && next() != '\n') error(errcode::syntax);
  if (!vm.err) {
    const entry e = vm.stackb[vm.top];
    out.size = e.size;
    out.cls = e.cls;
    out.value = toptoi();
  }
  out.code = vm.err;
  out.column = vm.err ? static_cast<int>(vm.errat - start) : 0;

  give_back(before);
  for (int f = 0; f <= vm.curfun; ++f) vm.funb[f].cache = caches[static_cast<size_t>(f)];
  for (int i = 0; i <= n; ++i) poke(start + i, under[static_cast<size_t>(i)]);
  return out;
}
