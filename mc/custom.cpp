// The build's additions around the engine: loading the IPL file, the user
// machine calls and the engine's hooks.
#include "custom.h"

#include <cstdio>
#include <cstdlib>

#include "debug.h"
#include "device.h"
#include "stack.h"
#include "state.h"
#include "utility.h"

void ipl(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::printf("Can't open IPL file %s%s", path, prof.line_end);
    std::exit(0);
  }
  for (int c; (c = std::getc(f)) != EOF;) {
    if (c == 0 || c == '\r') continue;
    if (vm.cursor > prof.storage_limit) {
      std::printf("IPL file %s does not fit: the limit is %d bytes of text%s", path,
                  prof.storage_limit + 1, prof.line_end);
      std::exit(1);
    }
    poke(vm.cursor++, c);
  }
  std::fclose(f);
  --vm.cursor;
  vm.progend = vm.cursor;
}

namespace {
// What a user machine call does, through the device layer.
void perform(user_action a, word arg) {
  switch (a) {
    case user_action::none: return;
    case user_action::cursor_underline: return set_cursor(0);
    case user_action::cursor_hidden: return set_cursor(1);
    case user_action::cursor_block: return set_cursor(2);
    case user_action::clear_screen: return cls();
    case user_action::pause: return pause(arg);
  }
}
}  // namespace

// The build's own calls, then the debugger's, which both builds share.
void usermc(int k, int u) {
  for (const user_call& call : prof.user_calls) {
    if (call.u != u) continue;
    if (k != call.k) break;
    word arg = call.k > 0 ? toptoi() : 0;
    perform(call.action, arg);
    pushint(call.result);
    return;
  }
  if (!debug_mc(k, u)) mcerror(k);
}

// While no debugged run executes, the debugger costs each statement one
// test of its flag.
void stbegin() {
  if (prof.esc_abort && vm.applvl != 0) esc_test();
  if (debugging) debug_statement();
}

void prbegin() { debug_begin(); }

void prdone() { debug_end(); }
