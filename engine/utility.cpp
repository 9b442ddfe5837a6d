// Errors: the first error code of a run, its position, and the Linux
// build's error report.
#include "utility.h"

#include <cstdio>

#include "stack.h"
#include "state.h"

namespace {
// Bytes of text the error report shows from the error position on.
constexpr int report_span = 80;
}  // namespace

bool report_nested(bool on) {
  bool was = vm.nested_report;
  vm.nested_report = on;
  return was;
}

void report_bytes(int p, int n) {
  for (int i = 0; i < n; ++i) {
    if (!inbuf(p + i)) break;
    std::putchar(vm.pr[p + i]);
  }
}

word error(errcode code) {
  if (vm.err != 0) return 0;
  vm.err = static_cast<word>(code);
  vm.errat = vm.cursor;
  if (prof.report_errors && (vm.nested_report || vm.applvl == 0)) {
    std::printf("%s%d%s", "Error ", static_cast<int>(vm.err), "\n");
    report_bytes(vm.errat, report_span);
    std::putchar('\n');
  }
  return 0;
}

void mcerror(int count) {
  for (int i = 0; i < count; ++i) pop();
  error(errcode::bad_mc);
  pushint(0);
}
