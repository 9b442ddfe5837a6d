// The fuzzing harness: every input is an IPL text, loaded as the loader
// would load it, linked and run in-process, once per input, the way the
// interpreter's `main` runs it. A statement budget ends endless loops.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "custom.h"
#include "debug.h"
#include "device.h"
#include "enter.h"
#include "fuzzdev.h"
#include "host.h"
#include "state.h"
#include "utility.h"

namespace {
// Statements one run may begin; the next one records error 99, and so
// does every one after it, so nested runs unwind level by level too.
constexpr long budget = 5000;
long statements;

// Stores the text as the IPL loader does (zero bytes and carriage
// returns dropped) and sets `progend`; false when it does not fit.
bool load(const uint8_t* data, size_t size) {
  vm.cursor = 0;
  for (size_t i = 0; i < size; ++i) {
    int c = data[i];
    if (c == 0 || c == '\r') continue;
    if (vm.cursor > prof.storage_limit) return false;
    poke(vm.cursor++, c);
  }
  vm.progend = vm.cursor - 1;
  return true;
}

// What every run must leave behind, whatever the text did; a nested run
// that service 10 ended had no chance to give its caller's state back.
void check(bool ended_by_service_10, pos text_end) {
  bool ok = vm.top >= -1 && vm.top < prof.stack_entries && vm.nxtvar >= 0 && vm.nxtvar <= prof.var_records &&
            vm.curfun >= -1 && vm.curfun < prof.frame_records && vm.prused >= -1 &&
            vm.prused <= prof.storage_limit && vm.depth == 0;
  // `prused` lies past the loaded text after a run that ended normally;
  // a nested run ended by service 10 leaves its own text's end there,
  // which may lie before (-1 is the end of an empty text).
  if (!ended_by_service_10) {
    ok = ok && vm.applvl == 0 && vm.progend == text_end && vm.curglobal == 1 && vm.prused >= text_end;
  }
  if (!ok) {
    std::fprintf(stderr, "state after the run: top %d nxtvar %d curfun %d curglobal %d prused %d progend %d depth %d applvl %d\n",
                 vm.top, vm.nxtvar, vm.curfun, vm.curglobal, vm.prused, vm.progend, vm.depth, static_cast<int>(vm.applvl));
    std::abort();
  }
}
}  // namespace

// The statement hook `st` calls, wrapped at link time (--wrap) around the
// build's own `stbegin`, which still runs after the budget test.
extern "C" void __real_stbegin();
extern "C" void __wrap_stbegin() {
  if (++statements > budget) error(errcode::aborted);
  __real_stbegin();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The console output and the error reports go nowhere.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  fuzz_device_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reset();
  device_reset();
  fuzz_device_reset();
  // The budget counts every statement.
  hook_always = true;
  debug_reset();
  statements = 0;
  if (!load(data, size)) return -1;
  const pos text_end = vm.progend;
  bool ended = false;
  try {
    run_top();
  } catch (const end_of_process&) {
    ended = true;
  }
  close_files();
  check(ended, text_end);
  return 0;
}
