// Errors: the first error code of a run, its position, and the Linux
// build's error report.
#include "utility.h"

#include <cstdio>

#include "decode.h"
#include "host.h"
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
  if (!inbuf(p)) return;
  const int k = n < prof.buffer_size - p ? n : prof.buffer_size - p;
  console_out(reinterpret_cast<const char*>(bytes(p, k)), k);
}

word error(errcode code) {
  if (vm.err != 0) return 0;
  vm.err = static_cast<word>(code);
  vm.errat = vm.cursor;
  // The checking build's second run of a piece prints no second report.
  if (prof.report_errors && (vm.nested_report || vm.applvl == 0) && !reference_run) {
    char head[24];
    const int k = std::snprintf(head, sizeof head, "%s%d%s", "Error ", static_cast<int>(vm.err), "\n");
    console_out(head, k);
    report_bytes(vm.errat, report_span);
    console_out("\n", 1);
  }
  return 0;
}

void mcerror(int count) {
  for (int i = 0; i < count; ++i) pop();
  error(errcode::bad_mc);
  pushint(0);
}
