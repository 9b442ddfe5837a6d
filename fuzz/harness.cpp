// The fuzzing harness: every input is an IPL text, loaded as the loader
// would load it, linked and run in-process the way the interpreter's `main`
// runs it, twice:
//
// 1. with the statement hook wanted at every statement, which counts a
//    budget of statements and so ends endless loops;
// 2. as a program runs when nothing watches it: the hook off, so that
//    loops run their fast passes and quick forms and decoded calls run
//    without stopping at each statement.
//
// Both runs are of the checking build, where every decoded piece runs
// beside its text from the same state. When the first run ended within
// its budget, the second must end exactly as it did: the same error at
// the same place, the same program buffer and the same console and file
// output (the harness aborts otherwise). When it did not, the second run
// is ended by a CPU timer instead, which asks for the hook as a signal
// would, and only the checking build judges it.
#include <sys/time.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "custom.h"
#include "debug.h"
#include "device.h"
#include "enter.h"
#include "fuzzdev.h"
#include "host.h"
#include "stack.h"
#include "state.h"
#include "utility.h"

namespace {
// Statements the first run may begin; the next one records error 99, and
// so does every one after it, so nested runs unwind level by level too.
constexpr long budget = 5000;
long statements;
bool counting;
// CPU time the second run of a text that outran the budget may take.
constexpr long timer_us = 5000;
volatile std::sig_atomic_t expired;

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

// What a run showed: how it ended and its output; the program buffer
// is compared beside it.
struct outcome {
  bool ended;
  word err;
  pos errat, errcall, cursor, progend, prused;
  int top, nxtvar, curfun;
  uint64_t output;
};
uint8_t first_buffer[prof.buffer_size];

void on_timer(int) {
  expired = 1;
  // The flag alone would be cleared by the next `hook_update`.
  *static_cast<volatile bool*>(&hook_always) = true;
  hook_wanted = 1;
}

void set_timer(long us) {
  itimerval t{};
  t.it_value.tv_usec = us;
  t.it_interval.tv_usec = us ? 2000 : 0;
  setitimer(ITIMER_PROF, &t, nullptr);
}

// What the machine calls keep for the whole process, set as alike for
// every run, so that the second run of a text starts where the first did:
// the random numbers' generator (seeded with 1, the fuzzers' clock seed),
// standard output as the console's stream, no line left open, the input
// not yet at its end.
void machine_reset() {
  reset();
  pushint(1);
  pushint(1034);
  machine_call(2);
  toptoi();
  error_stream(0);
  fresh_line();
  device_reset();
  shell_line(0, 8);
}

// Runs the text once; false when it does not fit.
bool run(const uint8_t* data, size_t size, bool hook_on, outcome& o) {
  machine_reset();
  reset();
  device_reset();
  fuzz_device_reset();
  fuzz_machine_reset();
  hook_always = hook_on;
  counting = hook_on;
  statements = 0;
  expired = 0;
  debug_reset();
  hook_update();
  if (!load(data, size)) return false;
  if (std::getenv("MORVIK_FUZZ_SHOW")) std::fprintf(stderr, "\n---- the run with the hook %s\n", hook_on ? "on" : "off");
  const pos text_end = vm.progend;
  o.ended = false;
  try {
    run_top();
  } catch (const end_of_process&) {
    o.ended = true;
  }
  close_files();
  check(o.ended, text_end);
  o.err = vm.err;
  o.errat = vm.errat;
  o.errcall = vm.errcall;
  o.cursor = vm.cursor;
  o.progend = vm.progend;
  o.prused = vm.prused;
  o.top = vm.top;
  o.nxtvar = vm.nxtvar;
  o.curfun = vm.curfun;
  o.output = fuzz_output_hash();
  return true;
}

// The second run against the first: aborts at the first difference.
void compare(const outcome& a, const outcome& b) {
  const char* d = a.ended != b.ended       ? "how the run ended"
                  : a.err != b.err         ? "error code"
                  : a.errat != b.errat     ? "error place"
                  : a.errcall != b.errcall ? "error call"
                  : a.cursor != b.cursor   ? "cursor"
                  : a.progend != b.progend ? "progend"
                  : a.prused != b.prused   ? "prused"
                  : a.top != b.top         ? "value stack"
                  : a.nxtvar != b.nxtvar   ? "variable records"
                  : a.curfun != b.curfun   ? "open scopes"
                  : a.output != b.output   ? "console or file output"
                  : std::memcmp(first_buffer, mem.buffer, sizeof first_buffer) != 0 ? "program buffer"
                                                                                     : nullptr;
  if (!d) return;
  std::fprintf(stderr, "the run with the hook off differs from the run with it on: %s (err %d at %d, then err %d at %d)\n", d,
               static_cast<int>(a.err), static_cast<int>(a.errat), static_cast<int>(b.err), static_cast<int>(b.errat));
  for (int i = 0; i < prof.buffer_size; ++i)
    if (first_buffer[i] != mem.buffer[i]) {
      std::fprintf(stderr, "first buffer difference at %d: %d, then %d\n", i, first_buffer[i], mem.buffer[i]);
      break;
    }
  std::abort();
}
}  // namespace

// The statement hook `st` calls, wrapped at link time (--wrap) around the
// build's own `stbegin`, which still runs after the budget test.
extern "C" void __real_stbegin();
extern "C" void __wrap_stbegin() {
  if ((counting && ++statements > budget) || expired) error(errcode::aborted);
  __real_stbegin();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The console output and the error reports go nowhere.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  fuzz_device_init();
  struct sigaction sa {};
  sa.sa_handler = on_timer;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGPROF, &sa, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  outcome first, second;
  if (!run(data, size, true, first)) return -1;
  const bool within = statements <= budget;
  std::memcpy(first_buffer, mem.buffer, sizeof first_buffer);
  if (!within) set_timer(timer_us);
  run(data, size, false, second);
  set_timer(0);
  if (within && !expired) compare(first, second);
  return 0;
}
