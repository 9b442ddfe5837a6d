// The build's additions around the engine: loading the IPL file, the user
// machine calls and the engine's hooks.
#include "custom.h"

#include <cstdio>
#include <cstdlib>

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

void usermc(int k, int u) {
  for (const usercall& call : user_calls) {
    if (call.u != u) continue;
    if (k != call.k) break;
    word arg = call.k > 0 ? toptoi() : 0;
    pushint(call.run(arg));
    return;
  }
  mcerror(k);
}

void stbegin() {
  if (prof.esc_abort && vm.applvl != 0) esc_test();
}

void prbegin() {}

void prdone() {}
